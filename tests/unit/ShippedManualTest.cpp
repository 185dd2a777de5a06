#include "ParameterTable.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

// The manual as the build ships it: its control table read back against the parameter table, and its delay
// figures against the delay the plug-in reports (which the latency tests measure in the signal).
namespace
{
const juce::File manualFolder = juce::File (PARLOTRON_STAGED_RESOURCES).getChildFile ("Manual");

juce::String page (const char* name)
{
    return manualFolder.getChildFile (name).loadFileAsString();
}

// The texts of the cells of the table row with this id.
juce::StringArray cellsOf (const juce::String& html, const juce::String& rowId)
{
    const auto row = html.fromFirstOccurrenceOf ("<tr id=\"" + rowId + "\">", false, false).upToFirstOccurrenceOf ("</tr>", false, false);
    juce::StringArray cells;
    for (auto rest = row; rest.contains ("<td"); rest = rest.fromFirstOccurrenceOf ("</td>", false, false))
        cells.add (rest.fromFirstOccurrenceOf ("<td", false, false).fromFirstOccurrenceOf (">", false, false).upToFirstOccurrenceOf ("</td>", false, false));
    return cells;
}

// The whole number just before a phrase, e.g. "179" in "179 ms after the voice at 48 kHz".
int numberBefore (const juce::String& text, const juce::String& phrase)
{
    const auto before = text.upToFirstOccurrenceOf (phrase, false, false).trimEnd();
    if (before.length() == text.length())
        return -1;
    return before.substring (before.lastIndexOfAnyOf (" (\n") + 1).getIntValue();
}

// How many samples after it a click in the voice comes out, measured in the output: the restored hiss
// passes the voice through at the delay the sound has.
int measuredDelay (double rate, bool live)
{
    QZParlotronAudioProcessor processor;
    harness::setRaw (processor, "liveMode", live ? 1.0f : 0.0f);
    processor.prepareToPlay (rate, 512);
    harness::withoutCompressor (processor);
    const int clickAt = (int) (0.5 * rate), length = clickAt + (int) (0.5 * rate);
    std::vector<float> voice ((size_t) length, 0.0f);
    voice[(size_t) clickAt] = 0.9f;
    const auto out = harness::render (processor, harness::bufferOf (voice, 2), {}, 512);
    return measure::peakIndex (out.getReadPointer (0), length) - clickAt;
}
} // namespace

TEST (ShippedManual, EveryControlIsListedWithTheRangeAndDefaultItHas)
{
    const auto manual = page ("Manual.html");
    ASSERT_TRUE (manual.isNotEmpty()) << manualFolder.getFullPathName();
    QZParlotronAudioProcessor processor; // reads the texts back the way a typed value is read

    for (const auto& expectedRow : expected::parameterTable)
    {
        SCOPED_TRACE (expectedRow.id);
        const auto cells = cellsOf (manual, juce::String ("control-") + expectedRow.id);
        ASSERT_EQ (cells.size(), 6);
        EXPECT_EQ (cells[2], expectedRow.name);
        EXPECT_TRUE (cells[5].isNotEmpty());

        auto* parameter = processor.getParameterTree().getParameter (expectedRow.id);
        ASSERT_NE (parameter, nullptr);
        auto* ranged = parameter;
        auto read = [ranged] (const juce::String& text) { return ranged->convertFrom0to1 (ranged->getValueForText (text)); };

        if (expectedRow.numChoices > 0)
        {
            EXPECT_EQ (cells[3], juce::StringArray::fromTokens (expectedRow.choices, "|", "").joinIntoString (", "));
            EXPECT_EQ (read (cells[4]), expectedRow.defaultValue);
            continue;
        }

        ASSERT_EQ (cells[3].indexOf (" to "), cells[3].lastIndexOf (" to ")) << cells[3];
        const auto low = cells[3].upToFirstOccurrenceOf (" to ", false, false);
        const auto high = cells[3].fromFirstOccurrenceOf (" to ", false, false);
        // A text shows a value to its display precision: a hundredth of the range is as close as it must be.
        const float tolerance = 0.01f * (expectedRow.end - expectedRow.start);
        EXPECT_NEAR (read (low), expectedRow.start, tolerance) << low;
        EXPECT_NEAR (read (high), expectedRow.end, tolerance) << high;
        EXPECT_NEAR (read (cells[4]), expectedRow.defaultValue, tolerance) << cells[4];
    }
    EXPECT_FALSE (manual.contains ("<!--")) << "a placeholder was left unfilled";
}

TEST (ShippedManual, TheDelayItStatesIsTheDelayThePluginReports)
{
    const auto manual = page ("Manual.html");
    const auto help = page ("Help.html");
    ASSERT_TRUE (manual.isNotEmpty() && help.isNotEmpty());

    for (const double rate : { 44100.0, 48000.0 })
    {
        // Whole milliseconds in the text: within one of the delay measured.
        const double studioMs = 1000.0 * measuredDelay (rate, false) / rate;
        const juce::String at = rate == 48000.0 ? " ms after the voice at 48 kHz" : " ms at 44.1 kHz";
        EXPECT_NEAR (numberBefore (manual, at), studioMs, 1.0) << rate;
        if (rate == 48000.0)
        {
            EXPECT_NEAR (numberBefore (help, at), studioMs, 1.0);
            EXPECT_NEAR (numberBefore (manual, " samples)"), measuredDelay (rate, true), 2);
        }
    }
}
