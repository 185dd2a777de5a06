#include "DSP/Synth.h"
#include "DSP/SynthSound.h"
#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
constexpr double rate44k = 44100.0;
constexpr double rate96k = 96000.0;
constexpr int spectrumOrder = 14;

// Energy away from the harmonics of f0 against the energy on them, in dB: the aliases a
// table with too many harmonics folds back below the Nyquist frequency.
double inharmonicDb (const std::vector<float>& audio, double f0, double sampleRate)
{
    const auto power = measure::powerSpectrum (audio.data(), (int) audio.size(), spectrumOrder);
    const double binHz = sampleRate / (double) (1 << spectrumOrder);
    const double mainLobeHz = 4.0 * binHz; // the Hann window spreads a tone over +-2 bins

    double harmonic = 0.0, inharmonic = 0.0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        const double distance = std::abs (f - std::round (f / f0) * f0);
        (distance <= mainLobeHz ? harmonic : inharmonic) += power[k];
    }
    return 10.0 * std::log10 (inharmonic / harmonic);
}

double frequencyOf (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// One sawtooth voice, the way the processor sets it up.
struct OneVoiceSynth
{
    OneVoiceSynth (double sampleRate, bool legato, float glideMs)
    {
        voice = new SynthVoice();
        voice->setShapeIndex (SynthWaveform::sawtooth);
        voice->setLegato (legato);
        voice->setGlideSamples ((float) sampleRate * glideMs / 1000.0f);
        synth.addVoice (voice);
        synth.addSound (new SynthSound());
        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    std::vector<float> render (const juce::MidiBuffer& midi, int numSamples)
    {
        juce::AudioBuffer<float> out (1, numSamples);
        out.clear();
        synth.renderNextBlock (out, midi, 0, numSamples);
        return { out.getReadPointer (0), out.getReadPointer (0) + numSamples };
    }

    void play (int note, int numSamples)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        render (midi, numSamples);
    }

    Synth synth;
    SynthVoice* voice = nullptr;
};

// What the listener hears of a note played directly on a fresh voice at 44.1 kHz.
double directNoteDb (int note)
{
    OneVoiceSynth direct (rate44k, false, 0.0f);
    direct.play (note, 512);
    return inharmonicDb (direct.render ({}, 1 << spectrumOrder), frequencyOf (note), rate44k);
}

struct AliasingCase
{
    const char* name;
    double firstRate; // rate at which the voice plays its first note
    int firstNote;
    bool legato;
    int note; // measured at 44.1 kHz
};

class CarrierAliasing : public ::testing::TestWithParam<AliasingCase>
{
};
} // namespace

TEST_P (CarrierAliasing, NoteAliasesNoMoreThanWhenPlayedDirectly)
{
    const auto param = GetParam();
    constexpr float glideMs = 100.0f;

    OneVoiceSynth synth (param.firstRate, param.legato, glideMs);
    synth.play (param.firstNote, 4096);
    if (param.firstRate != rate44k)
        synth.synth.setCurrentPlaybackSampleRate (rate44k);

    // Long enough for a glide to land before the measured stretch starts.
    synth.play (param.note, (int) (rate44k * glideMs / 1000.0) + 512);
    ASSERT_EQ (synth.voice->getCurrentFrequency(), (float) frequencyOf (param.note));

    const double played = inharmonicDb (synth.render ({}, 1 << spectrumOrder), frequencyOf (param.note), rate44k);
    const double direct = directNoteDb (param.note);
    // A table made for a lower pitch or a higher rate folds its top harmonics back some 20 dB above this.
    EXPECT_LT (played, direct + 3.0) << "direct " << direct << " dB";
}

INSTANTIATE_TEST_SUITE_P (Cases, CarrierAliasing,
                          ::testing::Values (AliasingCase { "UpwardGlideTwoOctaves", rate44k, 45, true, 69 },
                                             AliasingCase { "SameNoteAfterRateDrop", rate96k, 69, false, 69 }),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });
