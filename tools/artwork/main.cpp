/*
 * Command-line tool that reads an output folder, an optional scale and an optional preview path,
 * has an ArtworkSet built at that scale write its pictures into the folder, and can also save the
 * set's assembled preview as a PNG. Every error goes through fail, which prints to stderr and
 * makes the exit code 1; help exits with 0.
 */
#include "ArtworkSet.h"

#include <iostream>

namespace
{
const char* usage = "usage: parlotron-artwork <output folder> [--scale 1|2] [--preview <file.png>]\n"
                    "Draws the faceplate pictures into the output folder; --preview also writes the assembled\n"
                    "faceplate as an editor shows it at 1920 x 1080.\n";

int fail (const juce::String& message)
{
    std::cerr << "parlotron-artwork: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String outputFolder, previewFile;
    float scale = 1.0f;
    // The first bare argument not starting with "--" becomes the folder; a second bare argument,
    // or "--scale"/"--preview" given last with no value, falls through to the error branch.
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help" || args[i] == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (args[i] == "--scale" && i + 1 < args.size())
            scale = args[++i].getFloatValue();
        else if (args[i] == "--preview" && i + 1 < args.size())
            previewFile = args[++i];
        else if (outputFolder.isEmpty() && ! args[i].startsWith ("--"))
            outputFolder = args[i];
        else
            return fail ("unexpected argument " + args[i].quoted() + "\n" + usage);
    }
    if (outputFolder.isEmpty())
        return fail (juce::String ("no output folder given\n") + usage);
    // getFloatValue yields 0 for text that is not a number, so "--scale x" is refused here along
    // with values such as 1.5.
    if (scale != 1.0f && scale != 2.0f)
        return fail ("the scale is 1 or 2");

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (outputFolder);
    const ArtworkSet artwork (scale);
    juce::String error;
    if (! artwork.writeTo (folder, error))
        return fail (error);

    if (previewFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (previewFile);
        // JUCE's FileOutputStream appends to an existing file, so the old file is removed first to
        // make the PNG replace it rather than extend it.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (artwork.preview(), stream))
            return fail ("cannot write " + file.getFullPathName());
    }

    std::cout << "parlotron-artwork: 93 pictures at " << scale << "x in " << folder.getFullPathName() << ", "
              << juce::String ((double) artwork.decodedBytes() / 1.0e6, 1) << " MB decoded" << std::endl;
    // Deletes the objects registered with DeletedAtShutdown before returning, since no
    // ScopedJuceInitialiser runs in this program to do it.
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
