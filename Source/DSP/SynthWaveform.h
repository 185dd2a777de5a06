#pragma once

#include <string_view>

// The carrier's wave shapes: names, indices and the mapping from the waveShape control.
struct SynthWaveform
{
    static constexpr int sine = -1;
    static constexpr int triangle = 0;
    static constexpr int square = 1;
    static constexpr int sawtooth = 2;

    // Exact-name lookup; any unknown name plays the sine.
    static int indexFromName (std::string_view name) noexcept;

    // The control is read by quarters: [0, 0.25) sine, [0.25, 0.5) triangle, [0.5, 0.75) square, else sawtooth.
    static const char* nameFromControl (float waveShapeValue) noexcept;
};
