/*
 * Drives `KnobLabel` through a real `QZParlotronAudioProcessor`'s parameter tree. The cases cover
 * formatting raw values by unit, reading typed text back into the parameter, refusing text that
 * names no value, agreeing with the parameters' host text functions, refreshing only on demand,
 * placement around knob bounds, and painting. The fixture builds each label from its
 * `KnobLabelTable` row and sets values in raw units through the parameter's 0-to-1 conversion.
 * Typing is simulated by setting the inner `juce::Label`'s text synchronously, so the label has
 * reacted before each check runs.
 */
#include "GUI/KnobLabelTable.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// Linear search by id; an unknown id records a failure but still returns the first row, so callers
// get a valid reference and the test keeps going.
const KnobLabelTable::Row& rowOf (const juce::String& id)
{
    for (const auto& row : KnobLabelTable::rows)
        if (id == row.parameterId)
            return row;
    ADD_FAILURE() << "no label row for " << id;
    return KnobLabelTable::rows[0];
}

class KnobLabels : public testing::Test
{
protected:
    std::unique_ptr<KnobLabel> makeLabel (const juce::String& id)
    {
        const auto& row = rowOf (id);
        return std::make_unique<KnobLabel> (tree(), id, row.placement, row.justification);
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }
    // Reads the atomic raw value in the parameter's own units (Hz, s, dB, choice index), not 0 to
    // 1.
    float raw (const juce::String& id) { return tree().getRawParameterValue (id)->load(); }

    void setRaw (const juce::String& id, float value)
    {
        auto* parameter = tree().getParameter (id);
        // `setValueNotifyingHost` takes a normalised value, so raw units go through the
        // parameter's range conversion first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // What a double-click, typing and Return do to the label's text.
    static void type (KnobLabel& knobLabel, const juce::String& text)
    {
        // The editable label is taken to be the first child; if the cast fails, `ASSERT_NE`
        // returns from this helper only, since gtest fatal assertions leave just the current
        // function.
        auto* label = dynamic_cast<juce::Label*> (knobLabel.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // A synchronous notification runs the label's text-changed handling before `setText`
        // returns, so the parameter and shown text are already updated when the test reads them.
        label->setText (text, juce::sendNotificationSync);
    }

    // A fresh processor per test, so values set in one test never carry into another.
    QZParlotronAudioProcessor processor;
};
} // namespace

TEST_F (KnobLabels, FormatEachUnitByItsRule)
{
    struct Case
    {
        const char* id;
        float value;
        const char* shown;
    };
    // Choices show entry names. Unison's value indexes a list, so 2 shows "4", 2.5 ties to index
    // 2, and 7 beyond the last index shows "8". Frequencies switch to kHz from 1000 with one
    // decimal. Tails under 1 s show whole ms, then seconds.
    const Case cases[] {
        { "colorType", 1.0f, "Tube" },
        { "legato", 1.0f, "On" },
        { "unison", 2.0f, "4" },
        { "unison", 2.5f, "4" }, // ties to even
        { "unison", 7.0f, "8" }, // clamped to the last choice
        { "spaceType", -1.0f, "Room" },
        { "waveShape", 0.5f, "50%" },
        { "colorDrive", 0.125f, "12%" }, // 12.5 to even
        { "eqMix", 1.0f, "100%" },
        { "eqLopassFreq", 2500.0f, "2.5 kHz" },
        { "eqLopassFreq", 1000.0f, "1.0 kHz" },
        { "eqLopassFreq", 999.0f, "999.0 Hz" },
        { "eqLopassFreq", 20000.0f, "20.0 kHz" },
        { "eqLopassFreq", 800.0f, "800.0 Hz" },
        { "spaceTail", 0.35f, "350 ms" },
        { "spaceTail", 0.1f, "100 ms" },
        { "spaceTail", 1.0f, "1.0 s" },
        { "spaceTail", 1.5f, "1.5 s" },
        { "spaceTail", 5.0f, "5.0 s" },
        { "eqGain", 3.0f, "+3.0 dB" },
        { "eqGain", -6.0f, "-6.0 dB" },
        { "eqGain", 0.0f, "0.0 dB" },
        { "gateThreshold", -60.0f, "-60.0 dB" },
        { "compressThreshold", 0.0f, "0.0 dB" },
        { "pitch", 2.5f, "+2.5 st" },
        { "pitch", -12.0f, "-12.0 st" },
        { "formant", 0.1f, "+0.1 st" },
        { "pitchBend", 2.0f, "2.0 st" },
        { "pitchBend", 24.0f, "24.0 st" },
        { "compressAttack", 10.0f, "10.0 ms" },
        { "glideSpeed", 250.0f, "250.0 ms" },
    };

    for (const auto& c : cases)
    {
        auto label = makeLabel (c.id);
        // `updateLabelText` formats the given value without touching the parameter, so
        // out-of-range inputs such as unison 7 or spaceType -1 test the formatter's own clamping.
        label->updateLabelText (c.value);
        EXPECT_EQ (label->getText(), juce::String (c.shown)) << c.id << " at " << c.value;
    }
}

TEST_F (KnobLabels, TypedTextIsReadInTheUnitOnDisplayUnlessItNamesOne)
{
    struct Case
    {
        const char* id;
        float before;
        const char* typed;
        float after;
    };
    // Bare numbers are read in the unit currently shown. `eqBellFreq` at 1000 shows kHz, so "2.5"
    // means 2500 Hz; at 500 it shows Hz, so "250" is 250 Hz. Percent knobs store fractions, so
    // "75" becomes 0.75 and "0.75" becomes 0.0075. Values past the range clamp, as 50k to 20000.
    const Case cases[] {
        { "eqBellFreq", 1000.0f, "2.5k", 2500.0f },
        { "eqBellFreq", 1000.0f, "2.5 kHz", 2500.0f },
        { "eqBellFreq", 1000.0f, "2.5KHZ", 2500.0f },
        { "eqBellFreq", 1000.0f, "2.5 k Hz", 2500.0f },
        { "eqBellFreq", 1000.0f, "2500 Hz", 2500.0f },
        { "eqBellFreq", 1000.0f, "2.5", 2500.0f }, // shown in kHz
        { "eqBellFreq", 500.0f, "250", 250.0f },   // shown in Hz
        { "eqBellFreq", 500.0f, "1.5k", 1500.0f },
        { "eqBellFreq", 1000.0f, "50k", 20000.0f }, // clamped
        { "spaceTail", 0.3f, "400", 0.4f },         // shown in ms
        { "spaceTail", 0.3f, "300ms", 0.3f },
        { "spaceTail", 1.0f, "250ms", 0.25f },
        { "spaceTail", 1.0f, "2.5", 2.5f }, // shown in s
        { "spaceTail", 0.3f, "0.4 s", 0.4f },
        { "spaceTail", 0.3f, "2 sec", 2.0f },
        { "compressAttack", 10.0f, "25", 25.0f },
        { "compressRelease", 100.0f, "0.4 s", 400.0f },
        { "glideSpeed", 0.0f, "120 ms", 120.0f },
        { "colorDrive", 0.0f, "75", 0.75f }, // shown in %
        { "colorDrive", 0.0f, "50%", 0.5f },
        { "colorDrive", 0.0f, " 25 % ", 0.25f },
        { "colorDrive", 0.0f, "0.75", 0.0075f },
        { "eqGain", 0.0f, "+6dB", 6.0f },
        { "eqGain", 0.0f, "-6 dB", -6.0f },
        { "eqGain", 0.0f, "+3", 3.0f },
        { "eqGain", 0.0f, "-6DB", -6.0f },
        { "eqGain", 0.0f, ".5", 0.5f },
        { "gateThreshold", -60.0f, "-40", -40.0f },
        { "pitch", 0.0f, "-12 st", -12.0f },
        { "pitchBend", 2.0f, "12", 12.0f },
    };

    for (const auto& c : cases)
    {
        setRaw (c.id, c.before);
        auto label = makeLabel (c.id);
        type (*label, c.typed);
        // Tolerance is 1e-4 relative with a floor of 1e-4 absolute: 2500 allows 0.25, 0.5 allows
        // 0.0001.
        EXPECT_NEAR (raw (c.id), c.after, 1.0e-4f * juce::jmax (1.0f, std::abs (c.after))) << c.id << " typed " << c.typed;
        // After an accepted entry the label shows the stored value reformatted, so "2.5k" reads
        // back as `formatValue`'s text, not as typed.
        EXPECT_EQ (label->getText(), KnobLabel::formatValue (tree().getParameter (c.id), raw (c.id))) << c.id << " typed " << c.typed;
    }
}

TEST_F (KnobLabels, TextThatNamesNoValueChangesNothingAndTheValueShowsAgain)
{
    struct Case
    {
        const char* id;
        float before;
        const char* typed;
        const char* shownAfter;
    };
    // All of these are refused: no number, non-finite numbers including the overflowing 1e999,
    // another knob's unit, leading or trailing extra words or numbers, and a comma decimal.
    const Case cases[] {
        { "gateThreshold", -60.0f, "off", "-60.0 dB" },
        { "eqBellFreq", 1000.0f, "", "1.0 kHz" },
        { "eqBellFreq", 1000.0f, "   ", "1.0 kHz" },
        { "eqGain", 3.0f, "abc", "+3.0 dB" },
        { "eqGain", 3.0f, "nan", "+3.0 dB" },
        { "eqGain", 3.0f, "inf dB", "+3.0 dB" },
        { "eqGain", 3.0f, "-INF", "+3.0 dB" },
        { "eqGain", 3.0f, "1e999", "+3.0 dB" },
        { "eqGain", 3.0f, "6 Hz", "+3.0 dB" }, // a unit of another knob
        { "eqGain", 3.0f, "6 dB 7", "+3.0 dB" },
        { "eqGain", 3.0f, "dB 6", "+3.0 dB" },
        { "eqLopassFreq", 800.0f, "NaN kHz", "800.0 Hz" },
        { "eqLopassFreq", 800.0f, "2.5 kilo", "800.0 Hz" },
        { "spaceTail", 1.0f, "infms", "1.0 s" },
        { "spaceTail", 0.3f, "400 dB", "300 ms" },
        { "colorDrive", 0.5f, "half", "50%" },
        { "pitch", 2.0f, "1,5", "+2.0 st" },
    };

    for (const auto& c : cases)
    {
        setRaw (c.id, c.before);
        auto label = makeLabel (c.id);
        type (*label, c.typed);
        // A tight tolerance, since a refused entry must not move the value at all.
        EXPECT_NEAR (raw (c.id), c.before, 1.0e-6f) << c.id << " typed '" << c.typed << "'";
        EXPECT_EQ (label->getText(), juce::String (c.shownAfter)) << c.id << " typed '" << c.typed << "'";
    }
}

TEST_F (KnobLabels, ChoiceKnobsTakeTheirEntriesNamesInAnyCaseAndNothingElse)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float index; // the entry after typing, from entry 1
        const char* shownAfter;
    };
    // Names match ignoring case and surrounding spaces; anything else, including a number for
    // spaceType, keeps index 1. Unison's entries are numbers, so "8" selects index 3, while "3"
    // and "2.0" match no entry.
    const Case cases[] {
        { "spaceType", "Hall", 1.0f, "Hall" },
        { "spaceType", "plate", 2.0f, "Plate" },
        { "spaceType", " ROOM ", 0.0f, "Room" },
        { "spaceType", "Cathedral", 1.0f, "Hall" },
        { "spaceType", "2", 1.0f, "Hall" },
        { "colorType", "transistor", 2.0f, "Transistor" },
        { "colorType", "Tap", 1.0f, "Tube" },
        { "legato", "off", 0.0f, "Off" },
        { "legato", "", 1.0f, "On" },
        { "unison", "8", 3.0f, "8" },
        { "unison", "3", 1.0f, "2" },
        { "unison", "2.0", 1.0f, "2" },
    };

    for (const auto& c : cases)
    {
        // Every case starts at index 1, so a refused entry shows up as index 1 remaining.
        setRaw (c.id, 1.0f);
        auto label = makeLabel (c.id);
        type (*label, c.typed);
        EXPECT_EQ (raw (c.id), c.index) << c.id << " typed '" << c.typed << "'";
        EXPECT_EQ (label->getText(), juce::String (c.shownAfter)) << c.id << " typed '" << c.typed << "'";
    }
}

TEST_F (KnobLabels, HostsShowAndReadTheSameTextAsTheLabels)
{
    // The parameters' own text functions: a host's text field shows and accepts what the label does.
    struct Case
    {
        const char* id;
        float before;
        const char* typed;
        float after;
    };
    const Case cases[] {
        { "eqBellFreq", 1000.0f, "2.5k", 2500.0f },
        { "eqBellFreq", 1000.0f, "off", 1000.0f },
        { "spaceTail", 0.3f, "400", 0.4f },
        { "colorDrive", 0.2f, "50", 0.5f },
        { "gateThreshold", -50.0f, "off", -50.0f },
        { "spaceType", 0.0f, "hall", 1.0f },
        { "spaceType", 2.0f, "Cathedral", 2.0f },
        { "liveMode", 0.0f, "ON", 1.0f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = tree().getParameter (c.id);
        setRaw (c.id, c.before);
        // `getValueForText` returns a normalised value; converting back lets the comparison happen
        // in raw units.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.typed)), c.after, 1.0e-4f * juce::jmax (1.0f, std::abs (c.after)))
            << c.id << " typed " << c.typed;
    }

    // For every table row at four normalised points, the host text must equal the label's format,
    // and parsing then formatting that text again must reproduce it.
    for (const auto& row : KnobLabelTable::rows)
    {
        auto* parameter = tree().getParameter (row.parameterId);
        for (const float normalised : { 0.0f, 0.25f, 0.5f, 1.0f })
        {
            const auto rawValue = parameter->convertFrom0to1 (normalised);
            const auto shown = parameter->getText (normalised, 0);
            EXPECT_EQ (shown, KnobLabel::formatValue (parameter, rawValue)) << row.parameterId;

            // What is shown reads back as the value shown.
            setRaw (row.parameterId, rawValue);
            const auto readBack = parameter->convertFrom0to1 (parameter->getValueForText (shown));
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (readBack), 0), shown) << row.parameterId;
        }
    }
}

TEST_F (KnobLabels, ChangeFromAnotherThreadShowsOnlyWhenTheMessageThreadRefreshes)
{
    auto label = makeLabel ("eqGain");
    ASSERT_EQ (label->getText(), "0.0 dB");

    // The other thread only writes the parameter; the label must not change until the message
    // thread asks it to.
    std::thread automation ([this]
                            { setRaw ("eqGain", 4.5f); });
    automation.join();
    EXPECT_EQ (label->getText(), "0.0 dB");

    // Nothing is posted from the other thread: running the message loop changes nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (label->getText(), "0.0 dB");

    // An explicit refresh on the test's thread picks up the value written by the other thread.
    label->refreshFromParameter();
    EXPECT_EQ (label->getText(), "+4.5 dB");

    // A refresh without a change in between leaves the text alone.
    label->updateLabelText (-1.0f);
    label->refreshFromParameter();
    EXPECT_EQ (label->getText(), "-1.0 dB");
}

TEST_F (KnobLabels, ChangeAfterTheLabelIsGoneReachesNoLabel)
{
    auto label = makeLabel ("pitch");
    // The label is destroyed before the change, so the other thread's write and the dispatch loop
    // run with no label alive; the parameter must still hold the new value.
    label.reset();

    std::thread automation ([this]
                            { setRaw ("pitch", 5.0f); });
    automation.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (raw ("pitch"), 5.0f);
}

TEST_F (KnobLabels, ShowsTheCurrentValueFromConstructionAndStartsHidden)
{
    setRaw ("eqHighpassFreq", 4000.0f);
    auto label = makeLabel ("eqHighpassFreq");
    // A label reads the current value when constructed, so 4000 Hz already shows as "4.0 kHz".
    EXPECT_EQ (label->getText(), "4.0 kHz");
    EXPECT_FALSE (label->isVisible());

    // An id with no parameter gives empty text; typed text stays, and a refresh has no parameter
    // to overwrite it.
    KnobLabel unknown (tree(), "noSuchKnob", KnobLabel::below, juce::Justification::centred);
    EXPECT_EQ (unknown.getText(), "");
    type (unknown, "6");
    unknown.refreshFromParameter();
    EXPECT_EQ (unknown.getText(), "6");
}

TEST_F (KnobLabels, PlacementAroundAKnob)
{
    struct Case
    {
        juce::Rectangle<float> knob;
        int placement;
        juce::Rectangle<int> label;
    };
    // Above and below are 104 by 26, centred horizontally on the knob (68 + 52 = 120) and 2 px
    // away (198 vs 200, 242 vs 240). Left and right are 96 by 26, centred vertically (207 + 13 =
    // 220) and 5 px away (95 vs 100, 145 vs 140). Placement 7 gives an empty rectangle.
    const Case cases[] {
        { { 100, 200, 40, 40 }, KnobLabel::above, { 68, 172, 104, 26 } },
        { { 100, 200, 40, 40 }, KnobLabel::below, { 68, 242, 104, 26 } },
        { { 100, 200, 40, 40 }, KnobLabel::left, { -1, 207, 96, 26 } },
        { { 100, 200, 40, 40 }, KnobLabel::right, { 145, 207, 96, 26 } },
        { { 100, 200, 40, 40 }, 7, { 0, 0, 0, 0 } },
        { { 0, 0, 5, 5 }, KnobLabel::above, { -4, -4, 13, 3 } }, // -3.5 to even
        { { 0, 0, 5, 7 }, KnobLabel::right, { 6, 1, 12, 5 } },
        { { 93.25f, 225.25f, 12, 10.75f }, KnobLabel::below, { 84, 237, 31, 7 } },
    };

    for (const auto& c : cases)
    {
        // Checks both the static rounding and that `placeAround` gives the component that same
        // rectangle.
        EXPECT_EQ (KnobLabel::roundedPlacementFor (c.knob, c.placement).toString(), c.label.toString()) << c.knob.toString() << " placement " << c.placement;

        KnobLabel label (tree(), "eqMix", c.placement, juce::Justification::centred);
        label.placeAround (c.knob);
        EXPECT_EQ (label.getBounds().toString(), c.label.toString());
    }
}

TEST_F (KnobLabels, TableCoversEveryKnobInKnobOrder)
{
    const char* knobOrder[] {
        "eqMix", "eqGain", "eqLopassFreq", "eqBellFreq", "eqHighpassFreq",
        "colorMix", "colorGain", "colorType", "colorDrive", "colorTone",
        "compressMix", "compressGain", "compressThreshold", "compressAttack", "compressRelease",
        "spaceMix", "spaceGain", "spaceType", "spaceTail", "spaceWidth",
        "unison", "waveShape", "legato", "glideSpeed", "pitchBend",
        "character", "pitch", "formant", "micPos", "gateThreshold"
    };
    // One row per knob, thirty here, in the listed order.
    ASSERT_EQ (std::size (knobOrder), KnobLabelTable::rows.size());

    for (size_t i = 0; i < KnobLabelTable::rows.size(); ++i)
    {
        const auto& row = KnobLabelTable::rows[i];
        EXPECT_STREQ (row.parameterId, knobOrder[i]);
        EXPECT_NE (tree().getParameter (row.parameterId), nullptr) << row.parameterId;

        // Labels beside a knob are aligned toward it: right-aligned on the left, left-aligned on
        // the right, centred above and below.
        const auto expected = row.placement == KnobLabel::left    ? juce::Justification::centredRight
                              : row.placement == KnobLabel::right ? juce::Justification::centredLeft
                                                                  : juce::Justification::centred;
        EXPECT_EQ (row.justification, juce::Justification (expected)) << row.parameterId;
    }
}

TEST_F (KnobLabels, PaintsItsTextWhenShown)
{
    auto label = makeLabel ("eqGain");
    label->setBounds (0, 0, 104, 20);
    label->setVisible (true);

    // Counts pixels more than half opaque as a rough measure of how much text was drawn.
    auto countLitPixels = [] (const juce::Image& image)
    {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getAlpha() > 0x80 ? 1 : 0;
        return lit;
    };

    const auto shown = label->createComponentSnapshot (label->getLocalBounds());
    EXPECT_GT (countLitPixels (shown), 20);
    EXPECT_EQ (shown.getPixelAt (0, 0).getAlpha(), 0); // transparent background

    label->updateLabelText (-12.0f);
    // "-12.0 dB" has more glyphs than "0.0 dB", so more lit pixels show the new value was painted.
    EXPECT_GT (countLitPixels (label->createComponentSnapshot (label->getLocalBounds())), countLitPixels (shown));
}
