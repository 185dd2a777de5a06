// Renders the editor as a host would show it into a PNG file: the faceplate, its knobs at their
// default values and the mouth and LEDs at chosen levels. Used for the picture in the README.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdlib>
#include <iostream>

namespace
{
const char* usage = "usage: parlotron-editor-snapshot <out.png> [--resources <folder>] [--size <width>x<height>]\n"
                    "                                [--talkbox-db <dB>] [--output-db <dB>] [--live]\n"
                    "Paints the editor (default 1920x1080, silent levels) from the artwork in the resources folder\n"
                    "(default: the artwork this build drew) into a PNG file.\n";

int fail (const juce::String& message)
{
    std::cerr << "parlotron-editor-snapshot: " << message << std::endl;
    return 1;
}

// Parses the arguments, builds a processor and its editor, paints the editor at the requested size
// and writes the picture as PNG; the return value is the process exit code.
int run (const juce::StringArray& args)
{
    juce::String outFile, resources;
    int width = 1920, height = 1080;
    // -60 dB on both meters is what the usage text calls the silent levels.
    float talkboxDb = -60.0f, outputDb = -60.0f;
    bool live = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--resources" && hasValue)
            resources = args[++i];
        else if (arg == "--size" && hasValue)
        {
            const auto size = args[++i];
            // "--size 800x600" gives 800 and 600; text without an "x" puts the whole string into
            // width and leaves height empty, hence 0, which the check below refuses.
            width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        }
        else if (arg == "--talkbox-db" && hasValue)
            talkboxDb = args[++i].getFloatValue();
        else if (arg == "--output-db" && hasValue)
            outputDb = args[++i].getFloatValue();
        else if (arg == "--live")
            live = true;
        else if (outFile.isEmpty() && ! arg.startsWith ("--"))
            outFile = arg;
        else
            return fail ("unexpected argument " + arg.quoted() + "\n" + usage);
    }
    if (outFile.isEmpty())
        return fail (juce::String ("no output file given\n") + usage);
    if (width < 1 || height < 1)
        return fail ("the size is <width>x<height>, for example 1920x1080");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // All live SharedResourcePointer instances of one type share a single object, so the folder
    // set here is in place for anything created later that takes the same cache.
    juce::SharedResourcePointer<FaceplateImageCache> cache;
    // Without --resources the artwork folder compiled into this build is used; a given folder is
    // resolved against the working directory.
    cache->setResourcesFolder (resources.isNotEmpty() ? cwd.getChildFile (resources) : juce::File (PARLOTRON_BUILT_ARTWORK));

    QZParlotronAudioProcessor processor;
    if (live)
        if (auto* liveMode = processor.getParameterTree().getParameter (liveModeID))
            liveMode->setValueNotifyingHost (1.0f);
    // Declared after the processor, so this unique_ptr is destroyed first and the editor never
    // outlives the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<QZParlotronAudioProcessorEditor*> (base.get());
    if (editor == nullptr)
        return fail ("the processor gave no editor");
    // Stops before painting when the renderer found no composite picture, rather than writing an
    // empty image.
    if (! editor->getRenderer().hasComposite())
        return fail ("no faceplate pictures found (--resources)");

    editor->setVisible (true);
    editor->setSize (width, height);
    // Drives the mouth and LED frames from the chosen dB levels after the size is set.
    editor->updateFaceplateFrames (talkboxDb, outputDb);
    // Clipped to the editor's bounds at scale 1.0, so the image is exactly width by height pixels.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    const auto file = cwd.getChildFile (outFile);
    // Removed first because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return fail ("cannot write " + file.getFullPathName());
    std::cout << "parlotron-editor-snapshot: " << width << " x " << height << " editor in " << file.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // An editor creates the user preset folder; a picture of it should leave nothing in the real home.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("parlotron-snapshot-home-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    // The random 64-bit suffix keeps simultaneous runs from sharing one home folder.
    home.createDirectory();
    // POSIX setenv with overwrite 1 replaces HOME before the JUCE initialiser starts, so anything
    // that looks up the home folder during the run resolves into the temporary one.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 1;
    {
        // The inner block ends the initialiser, and with it the run's GUI objects, before the
        // temporary home is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (args);
    }
    home.deleteRecursively();
    return result;
}
