/*
 * Offline rendering for the command-line tool: loadInput reads a voice (a file or the built-in
 * demo), mixes it to mono, resamples it and turns a MIDI file into sample-positioned events, and
 * render then feeds both block by block through a fresh processor and trims the reported latency.
 * applySettings loads a factory or file preset and then the --set values onto a processor; render
 * and savePreset both call it first. writeWav stores the result as a 32-bit WAV through a
 * temporary file.
 */
#include "OfflineRenderer.h"
#include "BinaryData.h"
#include "PluginProcessor.h"
#include "PresetManager.h"
#include "ResourcesFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
std::unique_ptr<juce::InputStream> openVoice (const RenderOptions& options)
{
    // An empty File means no voice was named, so the demo voice compiled into the binary is read
    // from memory without copying.
    if (options.voiceFile == juce::File())
        return std::make_unique<juce::MemoryInputStream> (DemoData::demovoice_wav, (size_t) DemoData::demovoice_wavSize, false);
    return options.voiceFile.createInputStream();
}

std::unique_ptr<juce::InputStream> openMidi (const RenderOptions& options)
{
    if (options.midiFile == juce::File())
        return std::make_unique<juce::MemoryInputStream> (DemoData::demo_mid, (size_t) DemoData::demo_midSize, false);
    return options.midiFile.createInputStream();
}

juce::String describe (const juce::File& file, const char* fallback)
{
    // Names the input in error messages: the file's path, or the fallback text when the built-in
    // demo was used.
    return file == juce::File() ? juce::String (fallback) : file.getFullPathName();
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate)
{
    // Equal rates need no interpolation; a copy of the source is returned.
    if (fromRate == toRate)
        return source;

    // The interpolator hands each sample out a fixed number of input samples late. Zeros ahead of the
    // voice make that lag a whole number of output samples, which are dropped, so that the voice
    // keeps its place against the MIDI file's time line.
    using Interpolator = juce::WindowedSincInterpolator;
    const auto lag = (juce::int64) Interpolator::getBaseLatency();
    const auto from = (juce::int64) std::llround (fromRate), to = (juce::int64) std::llround (toRate);
    // The rates reduce to a step pair: for 44100 to 48000 the gcd is 300, so 147 input samples
    // span exactly 160 output samples.
    const auto divisor = std::gcd (from, to);
    const auto inputStep = from / divisor, outputStep = to / divisor;
    const auto steps = (lag + inputStep - 1) / inputStep;
    // With a lag of 100 and steps of 147 and 160, steps = 1, so 47 zeros go ahead of the voice and
    // 160 outputs are dropped: 47 zeros plus the 100-sample lag fill exactly one 147-sample step,
    // which maps to a whole number of outputs.
    const int leadingZeros = (int) (steps * inputStep - lag), dropped = (int) (steps * outputStep);

    const double ratio = fromRate / toRate;
    // The ratio is input samples per output sample, so 44100 samples at 44.1 to 48 kHz (ratio
    // 0.91875) give ceil (48000.0) = 48000 output samples.
    const int outLength = (int) std::ceil (source.getNumSamples() / ratio);
    juce::AudioBuffer<float> out (1, outLength + dropped);

    // Padded behind as well, so the interpolator can read past the last sample.
    juce::AudioBuffer<float> padded (1, leadingZeros + source.getNumSamples() + 2 * (int) lag + 8);
    // Cleared so that the leading zeros and the tail padding really are silence.
    padded.clear();
    padded.copyFrom (0, leadingZeros, source, 0, 0, source.getNumSamples());

    Interpolator interpolator;
    interpolator.process (ratio, padded.getReadPointer (0), out.getWritePointer (0), outLength + dropped);

    juce::AudioBuffer<float> aligned (1, outLength);
    // Skips the dropped outputs so output sample 0 lines up with the first voice sample.
    aligned.copyFrom (0, 0, out, 0, dropped, outLength);
    return aligned;
}
} // namespace

bool OfflineRenderer::loadInput (const RenderOptions& options, Input& input, juce::String& error)
{
    // Only explicitly named files are checked here; empty paths select the built-in demos.
    if (options.voiceFile != juce::File() && ! options.voiceFile.existsAsFile())
    {
        error = "voice file not found: " + options.voiceFile.getFullPathName();
        return false;
    }
    if (options.midiFile != juce::File() && ! options.midiFile.existsAsFile())
    {
        error = "MIDI file not found: " + options.midiFile.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto voiceStream = openVoice (options);
    std::unique_ptr<juce::AudioFormatReader> reader (voiceStream != nullptr ? formats.createReaderFor (std::move (voiceStream)) : nullptr);
    // Refuses readers that report no rate or no samples, which would give a zero-length or
    // undefined resample.
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
    {
        error = "cannot read the voice as audio: " + describe (options.voiceFile, "built-in demo voice");
        return false;
    }
    // Lengths are handled as int from here on; the halved bound refuses anything above 1073741823
    // samples, leaving room for sums such as voice plus tail.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        error = "voice file is too long: " + describe (options.voiceFile, "built-in demo voice");
        return false;
    }

    // The voice is mono: a multi-channel recording is mixed down.
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> fileAudio ((int) reader->numChannels, length);
    reader->read (&fileAudio, 0, length, 0, true, true);
    juce::AudioBuffer<float> mono (1, length);
    mono.clear();
    for (int c = 0; c < fileAudio.getNumChannels(); ++c)
        mono.addFrom (0, 0, fileAudio, c, 0, length, 1.0f / (float) fileAudio.getNumChannels());

    // --sample-rate overrides the file's rate; otherwise the voice keeps its own rate and resample
    // returns it unchanged.
    input.sampleRate = options.sampleRate.value_or (reader->sampleRate);
    input.voice = resample (mono, reader->sampleRate, input.sampleRate);

    auto midiStream = openMidi (options);
    juce::MidiFile midiFile;
    int midiFileType = 0;
    if (midiStream == nullptr || ! midiFile.readFrom (*midiStream, true, &midiFileType))
    {
        error = "cannot read the MIDI file: " + describe (options.midiFile, "built-in demo MIDI");
        return false;
    }

    // After this, timestamps are in seconds with the file's tempo changes applied, so the tempo
    // meta events are no longer needed and are skipped below.
    midiFile.convertTimestampTicksToSeconds();
    input.midi.clear();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        for (const auto* event : *midiFile.getTrack (t))
        {
            const auto& message = event->message;
            if (message.isMetaEvent() || message.isSysEx())
                continue;
            // Seconds become sample positions at the render rate, e.g. 1.5 s at 48000 Hz is sample
            // 72000; every track is merged into one buffer, and negative positions are clamped to
            // 0.
            const auto position = (int) std::llround (message.getTimeStamp() * input.sampleRate);
            input.midi.addEvent (message, juce::jmax (0, position));
        }
    }
    return true;
}

bool OfflineRenderer::render (const RenderOptions& options, const Input& input, juce::AudioBuffer<float>& output,
                              juce::String& error, const std::function<void (double)>& progress)
{
    QZParlotronAudioProcessor processor;
    // A new processor per render, with the preset and settings applied before it is prepared.
    if (! applySettings (options, processor, error))
        return false;

    const int blockSize = options.blockSize;
    // Sets the rate and block size the processor reports before prepareToPlay, as a host does.
    processor.setRateAndBufferSizeDetails (input.sampleRate, blockSize);
    processor.prepareToPlay (input.sampleRate, blockSize);

    // Unless --keep-latency, the render runs latency samples longer and drops that many from the
    // start, so the output lines up with the voice.
    const int latency = options.keepLatency ? 0 : processor.getLatencySamples();
    const double tail = options.tailSeconds.value_or (processor.getTailLengthSeconds());
    const int voiceLength = input.voice.getNumSamples();
    // The tail is rounded to samples, e.g. 2.5 s at 44100 Hz adds 110250 samples after the voice.
    const int outputLength = voiceLength + (int) std::llround (tail * input.sampleRate);
    const int totalLength = outputLength + latency;
    const int numChannels = processor.getTotalNumOutputChannels();

    // Processing is in place, as in a host, so the buffer has as many channels as the larger of
    // the input and output counts; the voice is copied into every input channel and the rest stays
    // silent.
    juce::AudioBuffer<float> rendered (juce::jmax (numChannels, processor.getTotalNumInputChannels()), totalLength);
    rendered.clear();
    for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
        rendered.copyFrom (c, 0, input.voice, 0, 0, voiceLength);

    juce::MidiBuffer blockMidi;
    for (int start = 0; start < totalLength; start += blockSize)
    {
        const int n = juce::jmin (blockSize, totalLength - start);
        // Wraps the rendered buffer's memory at offset start without copying, so processBlock
        // writes straight into it; the last block can be shorter, e.g. 1000 samples at 512 run as
        // 512 then 488.
        juce::AudioBuffer<float> block (rendered.getArrayOfWritePointers(), rendered.getNumChannels(), start, n);
        blockMidi.clear();
        // Takes the events in [start, start + n) and shifts them by -start to positions within the
        // block.
        blockMidi.addEvents (input.midi, start, n, -start);
        processor.processBlock (block, blockMidi);

        if (progress)
            progress ((double) (start + n) / totalLength);
    }
    processor.releaseResources();

    output.setSize (numChannels, outputLength);
    for (int c = 0; c < numChannels; ++c)
        output.copyFrom (c, 0, rendered, c, latency, outputLength);
    return true;
}

namespace
{
// The tool's own "user folder" is where it runs, so it never creates one in the documents folder.
PresetManager::Folders toolFolders()
{
    return { ResourcesFolder::locate(), juce::File::getCurrentWorkingDirectory() };
}
} // namespace

bool OfflineRenderer::applySettings (const RenderOptions& options, QZParlotronAudioProcessor& processor, juce::String& error)
{
    if (options.preset.isNotEmpty())
    {
        PresetManager presets (processor, toolFolders());
        const auto& factory = presets.getFactoryPresets();
        // Factory names are matched exactly and case-sensitively; a name that matches nothing is
        // tried as a file path.
        const auto it = std::find_if (factory.begin(), factory.end(), [&] (const auto& p)
                                      { return p.name == options.preset; });

        if (it != factory.end())
        {
            // The preset is loaded by its index in the factory list, which is the position of the
            // name just found.
            if (const auto loaded = presets.loadFactoryPreset ((int) std::distance (factory.begin(), it)); loaded.failed())
            {
                error = "cannot read the factory preset " + options.preset + ": " + loaded.getErrorMessage();
                return false;
            }
        }
        else
        {
            // A preset file is resolved against the working directory.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.preset);
            if (! file.existsAsFile())
            {
                error = "no factory preset or preset file named " + options.preset + " (see --list-presets)";
                return false;
            }
            if (const auto loaded = presets.loadUserPreset (file); loaded.failed())
            {
                error = "cannot load " + file.getFullPathName() + ": " + loaded.getErrorMessage();
                return false;
            }
        }
    }

    auto& tree = processor.getParameterTree();
    // Applied in command-line order after the preset, so a --set overrides the preset and a
    // repeated ID ends at its last value.
    for (const auto& setting : options.settings)
    {
        auto* parameter = tree.getParameter (setting.id);
        if (parameter == nullptr)
        {
            error = "unknown parameter ID: " + setting.id;
            return false;
        }
        // Settings are raw values such as pitch=12; convertTo0to1 maps them through the
        // parameter's range to the normalised value the parameter stores.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
    return true;
}

juce::StringArray OfflineRenderer::factoryPresetNames()
{
    juce::StringArray names;
    // Scans the factory folder beside the tool directly, without building a processor.
    for (const auto& preset : PresetManager::scanFactoryFolder (toolFolders().resources.getChildFile (PresetManager::factoryFolderName)))
        names.add (preset.name);
    return names;
}

bool OfflineRenderer::savePreset (const RenderOptions& options, juce::String& error)
{
    QZParlotronAudioProcessor processor;
    if (! applySettings (options, processor, error))
        return false;

    // The processor carries the preset and --set values applied above, and its state is what gets
    // saved.
    PresetManager presets (processor, toolFolders());
    if (const auto saved = presets.saveUserPreset (options.savePresetFile); saved.failed())
    {
        // The message shows the file name with the preset extension, as the write would use it.
        error = "cannot write the preset " + PresetManager::withPresetExtension (options.savePresetFile).getFullPathName() + ": "
                + saved.getErrorMessage();
        return false;
    }
    return true;
}

bool OfflineRenderer::writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    if (! file.getParentDirectory().isDirectory())
    {
        error = "output folder does not exist: " + file.getParentDirectory().getFullPathName();
        return false;
    }

    // The temporary file sits beside the target and is deleted when this object goes out of scope,
    // so every early return leaves the target untouched.
    const juce::TemporaryFile temporary (file);
    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr)
        {
            error = "cannot write to " + file.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + file.getFullPathName();
            return false;
        }
        // Released only once the writer exists, so when createWriterFor fails the unique_ptr still
        // deletes the stream.
        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "writing failed: " + file.getFullPathName();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}
