#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points, declared as its interface header declares them; each target defines both.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace FuzzRuntime
{
// JUCE's runtime for the whole fuzzing process, started once in LLVMFuzzerInitialize, as a host would.
inline void start()
{
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);
}
} // namespace FuzzRuntime
