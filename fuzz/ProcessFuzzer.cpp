#include "FuzzChecks.h"
#include "FuzzRuntime.h"
#include "FuzzSeeds.h"

#include <map>

// Arbitrary MIDI bytes and audio, non-finite samples included, in blocks of any size from 0 to
// 4096 frames (the processor is prepared for 512), at every rate and bus layout: the output stays finite.
//
// Input: rate index, layout index, settings seed (0 keeps the defaults), then blocks of
//   frames (2 bytes), event count (1 byte), per event: length (1 byte), position (2 bytes), bytes;
//   then one byte per input sample, see sampleFrom.
namespace
{
constexpr double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int preparedBlock = 512;
constexpr int maxBlock = 4096;

struct Layout
{
    juce::AudioChannelSet input, output;
};

const Layout layouts[] {
    { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
    { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
    { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo() },
    { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
    { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
    { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono() },
};

// One prepared processor per rate and layout, made when first needed: preparing costs far more than a block.
QZParlotronAudioProcessor& processorFor (int rateIndex, int layoutIndex)
{
    // Kept until the process ends, like the JUCE initialiser: nothing is torn down behind libFuzzer's exit.
    static auto* processors = new std::map<int, std::unique_ptr<QZParlotronAudioProcessor>>();
    auto& slot = (*processors)[rateIndex * 16 + layoutIndex];
    if (slot == nullptr)
    {
        slot = std::make_unique<QZParlotronAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (layouts[layoutIndex].input);
        layout.outputBuses.add (layouts[layoutIndex].output);
        if (! slot->setBusesLayout (layout))
            FuzzChecks::fail ("layout refused", juce::String (layoutIndex));
        slot->prepareToPlay (rates[rateIndex], preparedBlock);
    }
    return *slot;
}

class Reader
{
public:
    Reader (const uint8_t* d, size_t n) : data (d), size (n) {}
    bool empty() const noexcept { return position >= size; }
    uint8_t byte() noexcept { return position < size ? data[position++] : 0; }
    int word() noexcept { return byte() | (byte() << 8); }

private:
    const uint8_t* data;
    size_t size, position = 0;
};

float sampleFrom (uint8_t b)
{
    switch (b)
    {
        case 0xff: return std::numeric_limits<float>::quiet_NaN();
        case 0xfe: return std::numeric_limits<float>::infinity();
        case 0xfd: return -std::numeric_limits<float>::infinity();
        case 0xfc: return 1.0e30f;
        case 0xfb: return -1.0e30f;
        case 0xfa: return std::numeric_limits<float>::denorm_min();
        default: return (float) ((int) b - 125) / 125.0f;
    }
}

void writeSeeds()
{
    // Two blocks, each with a note, a controller, a pitch-wheel move and a sine-like voice.
    for (int rate = 0; rate < (int) std::size (rates); ++rate)
    {
        juce::MemoryOutputStream seed;
        seed.writeByte ((char) rate);
        seed.writeByte ((char) (rate % (int) std::size (layouts)));
        seed.writeByte ((char) (rate == 0 ? 0 : 17 * rate));
        for (const int frames : { 300, 1500 })
        {
            seed.writeShort ((short) frames);
            seed.writeByte (3);
            const uint8_t events[3][3] { { 0x90, (uint8_t) (48 + rate), 100 }, { 0xb0, 1, 64 }, { 0xe0, 0, 80 } };
            for (int e = 0; e < 3; ++e)
            {
                seed.writeByte (3);
                seed.writeShort ((short) (e * frames / 3));
                seed.write (events[e], 3);
            }
            for (int i = 0; i < frames; ++i)
                seed.writeByte ((char) (125 + (int) (100.0 * std::sin (0.07 * i))));
        }
        FuzzSeeds::write ("blocks-" + juce::String (rate), seed.getMemoryBlock());
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzRuntime::start();
    writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Reader in (data, size);
    const int rateIndex = in.byte() % (int) std::size (rates);
    const int layoutIndex = in.byte() % (int) std::size (layouts);
    auto& processor = processorFor (rateIndex, layoutIndex);

    if (const int settings = in.byte(); settings != 0)
    {
        juce::Random random (settings);
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        processor.applyPendingParameterChanges();
    }

    const int numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, maxBlock);
    juce::MidiBuffer midi;
    while (! in.empty())
    {
        const int frames = in.word() % (maxBlock + 1);
        midi.clear();
        for (int events = in.byte(); events > 0; --events)
        {
            uint8_t bytes[32] {};
            const int length = 1 + in.byte() % (int) sizeof (bytes);
            const int position = frames > 0 ? in.word() % frames : 0;
            for (int i = 0; i < length; ++i)
                bytes[i] = in.byte();
            midi.addEvent (bytes, length, position);
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, c < processor.getTotalNumInputChannels() ? sampleFrom (in.byte()) : 0.0f);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, frames);
        processor.processBlock (block, midi);

        for (int c = 0; c < processor.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < frames; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    FuzzChecks::fail ("output not finite", "rate " + juce::String (rates[rateIndex]) + ", layout " + juce::String (layoutIndex));
    }
    return 0;
}
