/*
 * Fuzzes the processor's setStateInformation with arbitrary bytes, using one processor prepared at
 * 48 kHz that keeps whatever state the previous input left. Each input is loaded, then checked for
 * parameters in range and for finite output. The state is then saved and reloaded, and the
 * reloaded parameter values and MIDI mappings must equal the saved ones. The seeds written at
 * start cover a default state, a state with every parameter at the top of its range plus two
 * mappings, and the bound documents.
 */
#include "FuzzChecks.h"
#include "FuzzRuntime.h"
#include "FuzzSeeds.h"

// Any bytes a host may hand back as saved state: every parameter stays finite and in range, the
// output finite, and what is saved next loads back to the same values and mappings.
namespace
{
QZParlotronAudioProcessor* processor = nullptr;
constexpr int blockSize = 256;

juce::MemoryBlock stateOf (QZParlotronAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void writeSeeds()
{
    QZParlotronAudioProcessor p;
    FuzzSeeds::write ("default", stateOf (p));

    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (1.0f);
    // Copies of a ValueTree share their data, so the MAP children are appended to the processor's
    // own parameter state, and loadFromState then gives the same mappings to the MIDI learn
    // manager.
    auto state = p.getParameterTree().state;
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 1 }, { "ch", 1 }, { "param", "character" } }), nullptr);
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 74 }, { "ch", 16 }, { "param", "spaceMix" } }), nullptr);
    state.appendChild (mappings, nullptr);
    p.getMidiLearnManager().loadFromState (state);
    FuzzSeeds::write ("maxima-and-mappings", stateOf (p));

    for (const auto& [name, text] : FuzzSeeds::boundDocuments())
        FuzzSeeds::write (name, FuzzSeeds::asStateBlock (text));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzRuntime::start();
    writeSeeds();
    processor = new QZParlotronAudioProcessor();
    processor->prepareToPlay (48000.0, blockSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // setStateInformation takes an int size, so larger inputs are skipped rather than truncated.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = *processor;
    p.setStateInformation (data, (int) size);
    FuzzChecks::parametersInRange (p);
    FuzzChecks::playsFinite (p, blockSize);

    const auto saved = stateOf (p);
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    const auto mappings = p.getMidiLearnManager().getMappings();

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < values.size(); ++i)
        if (p.getParameters()[(int) i]->getValue() != values[i])
            FuzzChecks::fail ("a saved state loads back differently", p.getParameters()[(int) i]->getName (64));
    if (p.getMidiLearnManager().getMappings() != mappings)
        FuzzChecks::fail ("a saved state loads back differently", "MIDI mappings");
    return 0;
}
