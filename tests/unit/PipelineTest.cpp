/*
 * End-to-end tests of the processor through the harness: decibel conversion, meters on empty
 * blocks and disabled inputs, the accepted bus layouts, fixed host properties, block splitting,
 * unison level, extreme settings at each sample rate, reverb tails under automation and mono
 * output. Most tests build a fresh processor, write raw parameter values before prepareToPlay,
 * render the shared voiceInput and chordAndMelody through harness::render in fixed blocks, then
 * judge the output with the measure helpers. Tests that compare two renders give each its own
 * processor, so neither inherits the other's state.
 */
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
// A chord at sample 100, a melody note from 5000 to 9000 and a pitch wheel above centre (12000
// against 8192) at 7001, while the melody holds. MidiBuffer orders events by sample position, so
// adding the wheel last still places it before the note-off. None of these positions is a multiple
// of 512, so with 512- or 1536-sample blocks every event falls inside a block rather than on its
// edge.
juce::MidiBuffer chordAndMelody()
{
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.9f), 5000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 72), 9000);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 7001);
    return midi;
}

// A 180 Hz tone at 0.3 plus white noise at 0.05, written identically to both channels.
juce::AudioBuffer<float> voiceInput (int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> input (2, numSamples);
    const auto tone = measure::sine (180.0, sampleRate, numSamples, 0.3f);
    const auto hiss = measure::whiteNoise (numSamples, 0.05f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (c, i, tone[(size_t) i] + hiss[(size_t) i]);
    return input;
}
} // namespace

// Levels above 1 read 0 dB, as 2.0 shows. 0.1 gives 20·log10 (0.1) = -20 dB, while 0.0005 would
// give about -66 dB and is held at the -60 dB floor. Zero, negative, NaN and infinite levels all
// read -60 dB, infinity included.
TEST (Pipeline, LevelsFollowTheDecibelRule)
{
    struct Case
    {
        double x;
        float db;
    };
    for (const auto& c : { Case { 1.0, 0.0f }, Case { 2.0, 0.0f }, Case { 0.1, -20.0f }, Case { 0.0005, -60.0f }, Case { 0.0, -60.0f },
                           Case { -1.0, -60.0f }, Case { std::numeric_limits<double>::quiet_NaN(), -60.0f },
                           Case { std::numeric_limits<double>::infinity(), -60.0f } })
        EXPECT_NEAR (QZParlotronAudioProcessor::levelToDb (c.x), c.db, 1e-4f) << c.x;
}

// Only channel 0 carries 0.5; the expected -6.02 dB is 20·log10 (0.5), that channel's level alone,
// whereas averaging its power with the silent channel 1 would give about -9 dB.
TEST (Pipeline, EmptyAndSilentBlocksPublishSilence)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> loud (2, 256);
    for (int i = 0; i < 256; ++i)
        loud.setSample (0, i, 0.5f);
    processor.processBlock (loud, midi);
    EXPECT_NEAR (processor.getInputLevelDb(), -6.02f, 0.01f);

    // A zero-sample block must reset all three meters to the floor instead of leaving the previous
    // -6.02 dB in place.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.getInputLevelDb(), -60.0f);
    EXPECT_EQ (processor.getTalkboxLevelDb(), -60.0f);
    EXPECT_EQ (processor.getOutputLevelDb(), -60.0f);
}

// The buffer still holds 0.5 on channel 0, but with the input bus disabled the input meter must
// read the floor, so the input is taken as absent rather than read from the buffer.
TEST (Pipeline, DisabledInputBusLeavesTheVoiceSilent)
{
    QZParlotronAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getInputLevelDb(), -60.0f);
}

// Output must be mono or stereo; input may be disabled, mono or stereo. A quadraphonic output, a
// 5.1 input and a disabled output are each rejected.
TEST (Pipeline, BusLayoutsAreMonoOrStereoOutWithOptionalInput)
{
    QZParlotronAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::stereo(), true }, { Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::mono(), true },   { Set::stereo(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Pipeline, HostContractProperties)
{
    QZParlotronAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Parlotron Analog Talkbox Emulator");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 5.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Latency is only checked before prepareToPlay; nothing here says what it is afterwards.
    EXPECT_EQ (processor.getLatencySamples(), 0) << "no latency before preparation";
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// 12288 samples make 24 blocks of 512 or 8 of 1536. Rendering in 1536-sample blocks on a processor
// prepared for 512 must match the 512 render exactly, so each oversized block is processed in
// prepared-size pieces, with every MIDI event landing at the same sample as before.
TEST (Pipeline, BlocksLongerThanPreparedAreSplitWithMidiInPlace)
{
    constexpr double sampleRate = 48000.0;
    constexpr int prepared = 512;
    const auto input = voiceInput (12288, sampleRate);
    const auto midi = chordAndMelody();

    QZParlotronAudioProcessor reference, oversized;
    reference.prepareToPlay (sampleRate, prepared);
    oversized.prepareToPlay (sampleRate, prepared);

    const auto expected = harness::render (reference, input, midi, prepared);
    const auto actual = harness::render (oversized, input, midi, prepared * 3);

    // Exact float equality holds only because both processors start fresh and take the same input
    // buffer.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
}

// Each unison count is heard through the whole chain, in both modes, at the level of one oscillator per note.
TEST (Pipeline, EveryUnisonCountIsHeardAtTheLevelOfOne)
{
    // Three seconds at 48 kHz; 480-sample blocks below are 10 ms each.
    constexpr double sampleRate = 48000.0;
    constexpr int length = 3 * 48000;
    // A buzzing voice with a broad envelope, so that the level is the carrier's across many harmonics rather
    // than one partial's slow beating.
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    // Thirty harmonics of 150 Hz at amplitudes falling as 1 / k, a bright buzz.
    for (int k = 1; k <= 30; ++k)
    {
        const auto harmonic = measure::sine (150.0 * k, sampleRate, length, 0.3f / (float) k);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add (input.getWritePointer (c), harmonic.data(), length);
    }
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 100);

    // Both liveMode values are run, each with unison indices 0 to 3, heard as 1, 2, 4 and 8
    // oscillators (1 << index).
    for (const bool live : { false, true })
    {
        auto render = [&] (float unisonIndex)
        {
            QZParlotronAudioProcessor processor;
            harness::setRaw (processor, "liveMode", live ? 1.0f : 0.0f);
            // The compressor is taken out so that it cannot even out the level differences the
            // test is measuring.
            harness::withoutCompressor (processor);
            harness::setRaw (processor, "unison", unisonIndex);
            processor.prepareToPlay (sampleRate, 480);
            return harness::render (processor, input, midi, 480);
        };

        const auto one = render (0.0f);
        const double level = measure::rms (one.getReadPointer (0), one.getNumSamples());
        ASSERT_GT (level, 1.0e-3);
        for (const float index : { 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE (juce::String (live ? "live, " : "studio, ") + "unison " + juce::String (1 << (int) index));
            const auto stacked = render (index);
            double difference = 0.0;
            for (int i = 0; i < one.getNumSamples(); ++i)
                difference += juce::square ((double) stacked.getSample (0, i) - one.getSample (0, i));
            // The stacked render must differ from the single one by more than 0.3 of its RMS, so
            // the extra oscillators are really heard and are not copies of the first.
            EXPECT_GT (std::sqrt (difference / one.getNumSamples()), 0.3 * level);
            const double levelDb = measure::toDb (measure::rms (stacked.getReadPointer (0), stacked.getNumSamples()) / level);
            std::cout << "[ unison   ] " << (live ? "live" : "studio") << " x" << (1 << (int) index) << ": " << levelDb << " dB re one\n";
            // Yet the overall level must stay within 1.5 dB of one oscillator's.
            EXPECT_NEAR (levelDb, 0.0, 1.5);
        }
    }
}

namespace
{
// A parameter id and the plain value harness::setRaw writes to it.
struct Setting
{
    const char* id;
    float value;
};

// Settings that drive every stage hard, each with the ceiling its last stage sets, or none where
// nothing in the chain limits the level.
struct ExtremeSettings
{
    const char* name;
    std::vector<Setting> settings;
    float ceiling; // 0: finite is all that can be asked
};

// A full-mix reverb is its engine's output alone, which the room and the plate limit to 1.1, times
// the wet gain; colour at full mix is a tanh, at most 1, times its gain, and the oversampler's
// down-sampling filter lets a clipped wave ring over that by a few per cent.
const float plus12Db = juce::Decibels::decibelsToGain (12.0f);
// Rows with a ceiling of 0, the defaults and the half-mix hall, are checked only for finite,
// audible output.
const ExtremeSettings extremeSettings[] {
    { "Defaults", {}, 0.0f },
    { "EverythingIntoTheRoom",
      { { "eqMix", 1 }, { "eqGain", 12 }, { "eqBellFreq", 20000 }, { "colorMix", 1 }, { "colorDrive", 1 }, { "colorType", 1 },
        { "compressMix", 1 }, { "compressGain", 12 }, { "compressThreshold", -40 }, { "spaceMix", 1 }, { "spaceGain", 12 },
        { "spaceTail", 5 }, { "pitch", 24 }, { "formant", -12 }, { "character", 1 } },
      1.1f * plus12Db },
    { "CompressedIntoANarrowPlate",
      { { "eqMix", 1 }, { "eqGain", 12 }, { "compressMix", 1 }, { "compressGain", 12 }, { "compressThreshold", -40 }, { "spaceMix", 1 },
        { "spaceType", 2 }, { "spaceWidth", 0 }, { "spaceGain", 12 }, { "gateThreshold", -20 }, { "micPos", 0 } },
      1.1f * plus12Db },
    { "DrivenTubeAtFullGain",
      { { "eqMix", 1 }, { "eqGain", 12 }, { "character", 1 }, { "colorMix", 1 }, { "colorType", 1 }, { "colorDrive", 1 }, { "colorGain", 12 },
        { "pitch", -24 }, { "formant", 12 }, { "legato", 1 }, { "glideSpeed", 500 }, { "waveShape", 0.1f } },
      1.05f * plus12Db },
    { "HalfHall", { { "spaceMix", 0.5f }, { "spaceType", 1 }, { "colorMix", 1 }, { "colorType", 2 }, { "colorDrive", 1 } }, 0.0f },
};

// The test parameter is the sample rate.
class ExtremeSettingsAtRate : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (ExtremeSettingsAtRate, OutputStaysFiniteAndUnderItsLastStagesCeiling)
{
    const double rate = GetParam();
    for (const auto& row : extremeSettings)
    {
        QZParlotronAudioProcessor processor;
        for (const auto& setting : row.settings)
            harness::setRaw (processor, setting.id, setting.value);
        // Settings are written before prepareToPlay, so they are in place from the first block.
        processor.prepareToPlay (rate, 512);

        // Half a second of input, (int) rate / 2 samples, e.g. 22050 at 44100 Hz.
        const auto output = harness::render (processor, voiceInput ((int) rate / 2, rate), chordAndMelody(), 512);
        float largest = 0.0f;
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            const float peak = measure::peak (output.getReadPointer (c), output.getNumSamples());
            ASSERT_TRUE (std::isfinite (peak)) << row.name << ", channel " << c;
            largest = std::max (largest, peak);
        }
        // The peak must exceed 0.01 so that a silent output cannot meet the ceiling trivially.
        EXPECT_GT (largest, 0.01f) << row.name << ": the voice is heard";
        if (row.ceiling > 0.0f)
        {
            EXPECT_LE (largest, row.ceiling) << row.name;
        }
    }
}

// Six rates from 32 kHz to 192 kHz, each test named after its rate, as At44100.
INSTANTIATE_TEST_SUITE_P (EverySampleRate, ExtremeSettingsAtRate, testing::Values (32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& rate) { return "At" + std::to_string ((int) rate.param); });

// For each reverb type, two renders differ only in EQ automation, and every sample must match.
TEST (Pipeline, AutomatingUnrelatedControlsLeavesTheReverbTailUntouched)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    const int length = (int) sampleRate * 2;
    auto input = voiceInput (length, sampleRate);
    for (int c = 0; c < 2; ++c)
        input.clear (c, length / 4, length - length / 4); // a short phrase, then the tail

    for (const float type : { 0.0f, 1.0f, 2.0f })
    {
        auto render = [&] (bool automate)
        {
            QZParlotronAudioProcessor processor;
            harness::setRaw (processor, "spaceMix", 1.0f);
            harness::setRaw (processor, "spaceType", type);
            harness::setRaw (processor, "spaceTail", 2.0f);
            processor.prepareToPlay (sampleRate, blockSize);

            harness::BlockHooks hooks;
            if (automate)
                hooks.before = [&] (int block)
                {
                    // Automation starts at block 26 (26 × 480 = 12480 > 12000), while the phrase
                    // is still playing, with the low-pass cycling 200 to 500 Hz and the gain -3 to
                    // +3 dB.
                    if (block * blockSize > length / 4)
                    {
                        harness::setRaw (processor, "eqLopassFreq", 200.0f + 100.0f * (float) (block % 4));
                        harness::setRaw (processor, "eqGain", (float) (block % 7) - 3.0f);
                    }
                };
            return harness::render (processor, input, chordAndMelody(), blockSize, hooks);
        };

        const auto plain = render (false);
        const auto automated = render (true);
        // The tail must have some level, or the equality below would only compare silence.
        EXPECT_GT (measure::rms (plain.getReadPointer (0, length / 2), length / 4), 1.0e-4) << "a tail to compare, type " << type;
        // The whole output is compared, not only the tail, so the automation may not alter the
        // phrase either.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (plain.getSample (c, i), automated.getSample (c, i)) << "type " << type << " channel " << c << " sample " << i;
    }
}

// The processor runs with mono input and mono output, rendered at half and at zero reverb mix.
TEST (Pipeline, MonoOutputCarriesTheTalkboxAndTheReverbMix)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    juce::AudioBuffer<float> input (1, 24000);
    input.copyFrom (0, 0, voiceInput (24000, sampleRate), 0, 0, 24000);

    const auto renderMono = [&] (float spaceMix, float& talkboxDb)
    {
        QZParlotronAudioProcessor processor;
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (processor.setBusesLayout (layout));
        harness::setRaw (processor, "spaceMix", spaceMix);
        processor.prepareToPlay (sampleRate, blockSize);
        auto output = harness::render (processor, input, chordAndMelody(), blockSize);
        talkboxDb = processor.getTalkboxLevelDb();
        return output;
    };

    float talkboxDb = -60.0f, dryTalkboxDb = -60.0f;
    const auto output = renderMono (0.5f, talkboxDb);
    const auto dry = renderMono (0.0f, dryTalkboxDb);

    ASSERT_EQ (output.getNumChannels(), 1);
    // A talkbox meter above the floor shows the talkbox path ran with a single channel.
    EXPECT_GT (talkboxDb, -60.0f);
    const auto level = measure::rms (output.getReadPointer (0, 12000), 12000);
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_GT (level, 1.0e-3);

    // Half the reverb's sound is in the one channel: the output is far from the dry one.
    double difference = 0.0;
    for (int i = 12000; i < 24000; ++i)
        difference += std::pow ((double) output.getSample (0, i) - dry.getSample (0, i), 2.0);
    // Over the second half, the difference from the dry render must exceed -12 dB of the output
    // level, about a quarter of it (10^(-12/20) ≈ 0.25).
    EXPECT_GT (measure::toDb (std::sqrt (difference / 12000.0) / level), -12.0);
}
