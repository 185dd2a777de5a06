#include "PitchShiftStage.h"

PitchShiftStage::PitchShiftStage() = default;

PitchShiftStage::~PitchShiftStage() = default;

void PitchShiftStage::prepare (double, int) {}

void PitchShiftStage::release() {}

int PitchShiftStage::getLatencySamples() const noexcept
{
    return 0;
}

void PitchShiftStage::process (juce::AudioBuffer<float>&, int, double, double) {}
