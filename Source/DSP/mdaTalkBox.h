#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// LPC talkbox: imposes the voice's spectral envelope on the carrier.
class mdaTalkBox
{
public:
    enum Setting
    {
        wetSetting = 0,
        drySetting = 1,
        swapSetting = 2,
        qualitySetting = 3,
        numSettings = 4
    };

    mdaTalkBox();
    ~mdaTalkBox();

    void setSampleRate (double newSampleRate);
    void setParameter (int index, float value);
    float getParameter (int index) const;
    void recalc();
    void reset();

    // carrier and voice are n samples; both outputs receive the same mono result.
    void process (const float* carrier, const float* voice, float* out0, float* out1, int n);

private:
    float settings[numSettings] { 0.5f, 0.0f, 0.0f, 1.0f };
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mdaTalkBox)
};
