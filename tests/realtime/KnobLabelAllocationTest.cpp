/*
 * Checks that host automation on the audio thread makes no heap calls while a KnobLabel listens to
 * every parameter in KnobLabelTable::rows. The labels are built first, outside the counted region.
 * The counted lambda then sets every parameter to its normalised maximum and minimum in turn, ten
 * rounds. Afterwards each label is refreshed and must show its parameter's minimum as formatted by
 * KnobLabel::formatValue.
 */
#include "AllocationCounter.h"
#include "GUI/KnobLabelTable.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (RealTimeSafety, AutomationWithEveryKnobLabelListeningAllocatesNothing)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& tree = processor.getParameterTree();

    std::vector<std::unique_ptr<KnobLabel>> labels;
    std::vector<juce::RangedAudioParameter*> parameters;
    for (const auto& row : KnobLabelTable::rows)
    {
        labels.push_back (std::make_unique<KnobLabel> (tree, row.parameterId, row.placement, row.justification));
        parameters.push_back (tree.getParameter (row.parameterId));
    }

    // Host automation on the audio thread reaches every label's listener.
    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&]
                                                                      {
        for (int round = 0; round < 10; ++round)
            for (size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f); });
    EXPECT_EQ (allocations, 0);

    // The last round set every parameter to its minimum; the message-thread refresh shows it.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i]->refreshFromParameter();
        // Round 9 is odd, so every parameter ended at normalised 0; converting that gives the
        // real-valued minimum the label should now show.
        const auto minimum = parameters[i]->convertFrom0to1 (0.0f);
        EXPECT_EQ (labels[i]->getText(), KnobLabel::formatValue (parameters[i], minimum))
            << KnobLabelTable::rows[i].parameterId;
    }
}
