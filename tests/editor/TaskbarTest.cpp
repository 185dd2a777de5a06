/*
 * Checks the editor's taskbar, preset browsing, knob labels, live switch and MIDI learn on an
 * editor that is never put on screen. Expected factory names and values are read from the built
 * Presets folder, so the tests follow whatever presets are built rather than fixed names. The
 * shown preset name and the knob labels change only on the editor's tick, so tests call
 * timerCallback directly wherever they expect an update. MIDI learn is driven end to end: a
 * controller message goes through processBlock, the learn manager's timer advances its state, and
 * a click built by hand lands on the overlay. State tests take a state from one processor, restore
 * it into the fixture's processor, and then check both an open editor and a freshly opened one.
 */
#include "EditorTestSupport.h"
#include "GUI/KnobLabelTable.h"

#include <thread>

// The taskbar, preset browsing, labels and MIDI learn as far as they work without a screen; the
// steps that need a showing editor are in the on-screen tests.
namespace
{
using namespace EditorTest;

struct MenuRow
{
    int id; // 0: separator
    std::string text;
};

// Flattens the top level of a popup menu in order; separators become rows with ID 0 so they match
// the expected {0, ""} rows. Every real item is also required to be enabled and unticked.
std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isSeparator || item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        rows.push_back ({ item.isSeparator ? 0 : item.itemID, item.text.toStdString() });
    }
    return rows;
}

// Works like the on-screen fixture's helper but takes the processor, so it can also act on a
// second processor built inside a test.
float rawValue (QZParlotronAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setRawValue (QZParlotronAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A left click on the learn overlay at a point of the editor (the overlay covers it from its origin).
void clickOverlayAt (MidiLearnOverlay& overlay, juce::Point<int> point)
{
    const auto pos = point.toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A left-button press at pos with click count 1, with the overlay as both the event and the
    // originating component, so pos is read in overlay coordinates.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &overlay, &overlay, now, pos, now, 1, false);
    // Calls mouseDown directly with no mouseUp, so only what the overlay does on the press is
    // exercised.
    overlay.mouseDown (click);
}

class Taskbar : public EditorFixture
{
protected:
    juce::StringArray factoryNames() const
    {
        juce::StringArray names;
        // Scans the built Presets folder in the same order the dropdown and the ring use, as the
        // tests below check.
        for (const auto& f : PresetManager::scanFactoryFolder (builtArtwork().getChildFile ("Presets")))
            names.add (f.name);
        return names;
    }

    // A preset's value of a parameter, read from its file.
    float presetValue (const juce::String& name, const juce::String& id) const
    {
        // Parses the preset file and dereferences the result, so the named preset must exist and
        // be well-formed.
        const auto xml = juce::parseXML (builtArtwork().getChildFile ("Presets").getChildFile (name + ".parl"));
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");
        // A preset with no PARAM of that ID fails the test and yields 0.
        ADD_FAILURE() << "no " << id << " in " << name;
        return 0.0f;
    }
};
} // namespace

TEST_F (Taskbar, BurgerMenuHasItsSevenItemsInThreeGroupsChosenById)
{
    auto editor = openEditor();
    const auto rows = rowsOf (editor->createBurgerMenu());

    // Ten rows: seven items in three groups, with a separator after each of the first three
    // groups.
    const std::vector<std::pair<int, std::string>> expected {
        { 1, "Reset" }, { 0, "" }, { 2, "Save Preset" }, { 3, "Load Preset" }, { 0, "" }, { 6, "MIDI Learn" }, { 7, "Clear MIDI Mappings" }, { 0, "" }, { 4, "Manual" }, { 5, "Help" }
    };
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id, expected[i].first) << i;
        // Separators are compared by ID only, since their text is not part of the menu's contract.
        if (rows[i].id != 0)
        {
            EXPECT_EQ (rows[i].text, expected[i].second);
        }
    }
}

TEST_F (Taskbar, DropdownListsLoadCustomThenEveryFactoryPresetAndShowsDefault)
{
    auto editor = openEditor();
    auto& bar = editor->getPresetBar();
    auto& dropdown = bar.getDropdown();
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 20);

    ASSERT_EQ (dropdown.getNumItems(), names.size() + 1);
    // The custom-load entry has ID 1 and factory preset k has ID k + 2, which is why choose (2 +
    // k) picks factory preset k throughout these tests.
    EXPECT_EQ (dropdown.getItemId (0), 1);
    EXPECT_EQ (dropdown.getItemText (0), "Load Custom Preset...");
    for (int k = 0; k < names.size(); ++k)
    {
        EXPECT_EQ (dropdown.getItemId (k + 1), k + 2);
        EXPECT_EQ (dropdown.getItemText (k + 1), names[k]);
    }
    EXPECT_EQ (bar.getShownName(), "Default");
    // Selected ID 0 means no entry is selected while "Default" is shown.
    EXPECT_EQ (dropdown.getSelectedId(), 0);

    // Buttons are plain click areas with the pointing hand; the dropdown keeps the normal cursor.
    for (auto* button : { &editor->getMenuButton(), &bar.getSaveButton(), &bar.getPreviousButton(), &bar.getNextButton() })
    {
        EXPECT_FALSE (button->getClickingTogglesState());
        EXPECT_EQ (button->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
    EXPECT_EQ (dropdown.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (Taskbar, NextAndPreviousRunOneRingThroughDefaultInBothDirections)
{
    auto editor = openEditor();
    auto& bar = editor->getPresetBar();
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 3);

    // The ring runs Default, names[0] and so on to the last name, then back to Default; each step
    // also loads the preset's values.
    bar.showNext();
    EXPECT_EQ (bar.getShownName(), names[0]);
    EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, 0);
    EXPECT_NEAR (rawValue (processor, "spaceMix"), presetValue (names[0], "spaceMix"), 1.0e-4f);

    bar.showNext();
    EXPECT_EQ (bar.getShownName(), names[1]);
    EXPECT_NEAR (rawValue (processor, "spaceMix"), presetValue (names[1], "spaceMix"), 1.0e-4f);

    // From names[1], two steps back pass names[0] and land on "Default".
    bar.showPrevious();
    bar.showPrevious();
    EXPECT_EQ (bar.getShownName(), "Default");
    EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, -1);

    // Previous at "Default" goes round to the last preset, next at the last back to "Default".
    bar.showPrevious();
    EXPECT_EQ (bar.getShownName(), names[names.size() - 1]);
    EXPECT_NEAR (rawValue (processor, "spaceMix"), presetValue (names[names.size() - 1], "spaceMix"), 1.0e-4f);
    bar.showNext();
    EXPECT_EQ (bar.getShownName(), "Default");
    bar.showNext();
    EXPECT_EQ (bar.getShownName(), names[0]);

    // An edited preset still counts as itself; after Reset the ring goes on from "Default".
    bar.choose (2 + 2);
    setRawValue (processor, "eqGain", 5.0f);
    bar.showNext();
    EXPECT_EQ (bar.getShownName(), names[3]);
    bar.resetToDefault();
    EXPECT_EQ (bar.getShownName(), "Default");
    bar.showNext();
    EXPECT_EQ (bar.getShownName(), names[0]);
}

TEST_F (Taskbar, AMovedKnobMarksThePresetAndPickingItAgainReloadsIt)
{
    auto editor = openEditor();
    auto& bar = editor->getPresetBar();
    const auto names = factoryNames();
    const float presetGain = presetValue (names[4], "eqGain");

    // ID 6 is factory index 4.
    bar.choose (2 + 4);
    EXPECT_EQ (bar.getShownName(), names[4]);
    EXPECT_EQ (bar.getDropdown().getSelectedId(), 0) << "nothing stays selected, so every entry can be picked again";

    // Neither the live switch nor the legacy index is part of the sound.
    setRawValue (processor, "liveMode", 1.0f);
    editor->timerCallback();
    EXPECT_EQ (bar.getShownName(), names[4]);

    // Picks a gain that surely differs from the preset's: -6 when the preset's gain is positive,
    // otherwise +6.
    setRawValue (processor, "eqGain", presetGain > 0.0f ? -6.0f : 6.0f);
    EXPECT_EQ (bar.getShownName(), names[4]) << "the name follows on the editor's tick";
    editor->timerCallback();
    EXPECT_EQ (bar.getShownName(), names[4] + " *");

    // Choosing the same entry again reloads the preset's values but leaves the live switch at 1.
    bar.choose (2 + 4);
    EXPECT_EQ (bar.getShownName(), names[4]);
    EXPECT_NEAR (rawValue (processor, "eqGain"), presetGain, 1.0e-4f);
    EXPECT_FLOAT_EQ (rawValue (processor, "liveMode"), 1.0f);
}

TEST_F (Taskbar, TheShownPresetTravelsWithTheStateAndFollowsARestoreWhileOpen)
{
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 6);
    TempFolder folder;

    // One state per kind of preset, taken from a processor that loaded it.
    struct Case
    {
        const char* what;
        std::function<void (PresetBar&)> load;
        juce::String shown;
        int index;
    };
    const auto userFile = folder.folder.getChildFile ("Mr Lead.parl");
    const std::vector<Case> cases {
        { "factory", [] (PresetBar& bar)
          { bar.choose (2 + 4); },
          names[4], 4 },
        { "user", [userFile] (PresetBar& bar)
          { ASSERT_TRUE (bar.getPresetManager().saveUserPreset (userFile)); },
          "Mr Lead", -1 },
        { "default", [] (PresetBar& bar)
          { bar.choose (2 + 1); bar.resetToDefault(); },
          "Default", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QZParlotronAudioProcessor source;
        juce::MemoryBlock state;
        {
            QZParlotronAudioProcessorEditor sourceEditor (source);
            c.load (sourceEditor.getPresetBar());
            source.getStateInformation (state);
        }

        // A window open during the restore shows it on its next tick, and a new one at once.
        auto editor = openEditor();
        // Moves the open editor to names[0], so the restore has to change what it shows.
        editor->getPresetBar().showNext();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // The open editor shows the restored preset only after this tick.
        editor->timerCallback();
        EXPECT_EQ (editor->getPresetBar().getShownName(), c.shown);
        // The fixture's editor is destroyed before a new one opens; the new one shows the restored
        // name without a tick.
        editor.reset();

        auto reopened = openEditor();
        EXPECT_EQ (reopened->getPresetBar().getShownName(), c.shown);
        EXPECT_EQ (reopened->getPresetBar().getPresetManager().getPresetIndex(), c.index);
    }
}

TEST_F (Taskbar, AnEditedMarkSurvivesTheState)
{
    const auto names = factoryNames();
    QZParlotronAudioProcessor source;
    juce::MemoryBlock state;
    {
        QZParlotronAudioProcessorEditor sourceEditor (source);
        // ID 5 is names[3]; raising eqGain to 4 then marks it as edited before the state is taken.
        sourceEditor.getPresetBar().choose (2 + 3);
        setRawValue (source, "eqGain", 4.0f);
        source.getStateInformation (state);
    }
    processor.setStateInformation (state.getData(), (int) state.getSize());
    auto editor = openEditor();
    // A freshly opened editor shows the edited mark from the state at once, with no tick.
    EXPECT_EQ (editor->getPresetBar().getShownName(), names[3] + " *");
}

TEST_F (Taskbar, FactoryPresetsAreFoundByNameAndOldStatesByIndex)
{
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 6);

    struct Case
    {
        const char* what;
        juce::String presetElement; // empty: a state from before presets were kept by name
        float legacyIndex;
        juce::String shown;
        int index;
    };
    const std::vector<Case> cases {
        { "name wins over a stale index", "<PRESET kind=\"factory\" name=\"" + names[5] + "\" edited=\"0\"/>", 2.0f, names[5], 5 },
        { "a name the library lost", "<PRESET kind=\"factory\" name=\"Gone Lead\" edited=\"0\"/>", 2.0f, "Gone Lead", -1 },
        { "old state: index", {}, 4.0f, names[4], 4 },
        { "old state: index beyond the list", {}, 499.0f, "Default", -1 },
        { "old state: no preset", {}, -1.0f, "Default", -1 },
        { "unknown kind", "<PRESET kind=\"cloud\" name=\"X\"/>", 3.0f, "Default", -1 },
        { "user preset without a name", "<PRESET kind=\"user\" name=\"  \"/>", -1.0f, "Default", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock state;
        // Each case starts from the processor's current state, so parameters carry over from the
        // previous case, but both preset fields are replaced below.
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        xml->deleteAllChildElementsWithTagName ("PRESET");
        auto* index = xml->getChildByAttribute ("id", "currentPresetIndex");
        ASSERT_NE (index, nullptr) << "states keep the index for older builds";
        // Sets the legacy currentPresetIndex parameter value in the state XML.
        index->setAttribute ("value", c.legacyIndex);
        if (c.presetElement.isNotEmpty())
            xml->addChildElement (juce::parseXML (c.presetElement).release());
        juce::MemoryBlock edited;
        // Re-encodes the XML in JUCE's binary state format, so setStateInformation reads it like a
        // state a host saved.
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        processor.setStateInformation (edited.getData(), (int) edited.getSize());

        auto editor = openEditor();
        EXPECT_EQ (editor->getPresetBar().getShownName(), c.shown);
        EXPECT_EQ (editor->getPresetBar().getPresetManager().getPresetIndex(), c.index);
    }
}

TEST_F (Taskbar, ChooserStepsAfterTheEditorClosedDoNothing)
{
    TempFolder folder;
    const auto preset = folder.folder.getChildFile ("Loud.parl");
    {
        auto writer = openEditor();
        // Sets normalised 1.0 before writing the preset, then 0.5 afterwards, so a load that ran
        // would show up as 1.0.
        processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (writer->getPresetBar().getPresetManager().saveUserPreset (preset));
    }
    processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (0.5f);

    auto editor = openEditor();
    // The SafePointer becomes null once the bar is deleted, which is how the posted steps find the
    // bar gone.
    const juce::Component::SafePointer<PresetBar> safe (&editor->getPresetBar());
    PresetBar::postChosenFile (safe, preset, PresetBar::ChooserPurpose::load);
    PresetBar::postChosenFile (safe, folder.folder.getChildFile ("Other"), PresetBar::ChooserPurpose::save);
    // The editor is destroyed before the posted steps run.
    editor.reset();
    pumpPostedSteps();

    // Still 0.5 shows the load was skipped; no Other.parl shows the save was skipped.
    EXPECT_FLOAT_EQ (processor.getParameterTree().getParameter ("eqGain")->getValue(), 0.5f);
    EXPECT_FALSE (folder.folder.getChildFile ("Other.parl").exists());
}

TEST_F (Taskbar, LabelsShowChangesFromOtherThreadsOnlyOnTheEditorsTick)
{
    auto editor = openEditor();
    const int k = 1; // eqGain
    // Confirms that row 1 of the label table is eqGain before relying on k.
    ASSERT_STREQ (KnobLabelTable::rows[k].parameterId, "eqGain");
    auto& label = editor->getKnobLabel (k);
    const auto before = label.getText();

    // Moves the parameter from another thread; the label must not change until the editor's tick.
    std::thread automation ([this]
                            { processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (1.0f); });
    automation.join();
    EXPECT_EQ (label.getText(), before);

    editor->timerCallback();
    // Normalised 1.0, the top of eqGain's range, reads "+12.0 dB".
    EXPECT_EQ (label.getText(), "+12.0 dB");
}

TEST_F (Taskbar, EveryKnobHasItsLabelAroundIt)
{
    auto editor = openEditor();
    for (int k = 0; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
    {
        auto& label = editor->getKnobLabel (k);
        SCOPED_TRACE (KnobLabelTable::rows[(size_t) k].parameterId);
        EXPECT_EQ (label.getParentComponent(), editor.get());
        EXPECT_FALSE (label.isVisible());
        // Each label is a hidden child of the editor, placed by its table row's placement around
        // its knob's bounds.
        EXPECT_EQ (label.getBounds(), KnobLabel::roundedPlacementFor (editor->getSliderBounds (k), KnobLabelTable::rows[(size_t) k].placement));
    }
    // Labels lie above the knobs, the taskbar above the labels.
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->getKnobLabel (0)), editor->getIndexOfChildComponent (&editor->getKnob (29)));
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->getMenuButton()), editor->getIndexOfChildComponent (&editor->getKnobLabel (29)));
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->getPresetBar()), editor->getIndexOfChildComponent (&editor->getKnobLabel (29)));
}

TEST_F (Taskbar, NoValueCoversAKnobOrAPrintedNameAndBothCanBeRead)
{
    auto editor = openEditor();
    for (const auto& size : { juce::Point<int> (1152, 648), juce::Point<int> (1920, 1080) })
    {
        editor->setSize (size.x, size.y);
        const auto faceplate = editor->getRenderer().faceplateBounds;
        // Pixels of the editor per unit of the faceplate layout at this window size.
        const auto scale = faceplate.getWidth() / FaceplateLayout::width;

        std::vector<juce::Rectangle<int>> names;
        // The printed names are listed in knobSrc order, then synthKnobSrc, and are indexed by
        // knob number below.
        for (const auto& knob : FaceplateLayout::knobSrc)
            names.push_back (FaceplateRenderer::mapToEditor (FaceplateLayout::knobNameFor (knob), faceplate).toNearestInt());
        for (const auto& knob : FaceplateLayout::synthKnobSrc)
            names.push_back (FaceplateRenderer::mapToEditor (FaceplateLayout::knobNameFor (knob), faceplate).toNearestInt());

        // Printed names with capitals of 9 px and more at 1152 x 648 (DejaVu's capitals are 0.626 of its height).
        EXPECT_GE (0.626f * FaceplateLayout::knobNameFontHeight * scale, 9.0f * (float) size.x / 1152.0f);

        for (int k = 0; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
        {
            SCOPED_TRACE (juce::String (KnobLabelTable::rows[(size_t) k].parameterId) + " at " + size.toString());
            const auto value = editor->getKnobLabel (k).getBounds();
            EXPECT_TRUE (editor->getLocalBounds().contains (value)) << value.toString();
            for (int other = 0; other < QZParlotronAudioProcessorEditor::numKnobs; ++other)
            {
                // A value may overlap its own knob but no other knob, and no printed name, not
                // even its own.
                EXPECT_FALSE (value.intersects (names[(size_t) other])) << "covers the name of " << KnobLabelTable::rows[(size_t) other].parameterId;
                if (other != k)
                {
                    EXPECT_FALSE (value.intersects (editor->getKnob (other).getBounds())) << "covers " << KnobLabelTable::rows[(size_t) other].parameterId;
                }
            }
            // The names never run into one another either.
            for (int other = k + 1; other < QZParlotronAudioProcessorEditor::numKnobs; ++other)
                EXPECT_FALSE (names[(size_t) k].intersects (names[(size_t) other]));

            // Values at least 13 px high at 1152 x 648.
            auto* text = dynamic_cast<juce::Label*> (editor->getKnobLabel (k).getChildComponent (0));
            ASSERT_NE (text, nullptr);
            // 13 px at 1152 scales to about 21.7 px at 1920.
            EXPECT_GE (text->getFont().getHeight(), 13.0f * (float) size.x / 1152.0f);
        }
    }
}

TEST_F (Taskbar, MidiLearnRunsFromControllerToClickedKnobAndClosesOnOk)
{
    auto editor = openEditor();
    auto& learn = processor.getMidiLearnManager();

    editor->startMidiLearn();
    auto* overlay = editor->getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    // The overlay covers the whole editor, which is why clicks at editor points land on it
    // unchanged.
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (overlay->getMessage(), "Touch a MIDI control to begin");

    juce::MidiBuffer midi;
    // Controller 7 with value 64 on channel 1, at sample 0 of the block.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.prepareToPlay (48000.0, 64);
    // The learn manager sees the controller while the block is processed; its own timer then moves
    // the learn state on the message thread.
    processor.processBlock (buffer, midi);
    learn.timerCallback();
    ASSERT_TRUE (pumpUntil ([&]
                            { return overlay->getMessage() == "Now touch a control in the plugin"; }));

    // A click at the centre of knob 0 maps the received controller to that knob's parameter,
    // eqMix.
    clickOverlayAt (*overlay, editor->getKnob (0).getBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&]
                            { return overlay->getMessage() == "EQ Mix is now mapped to CC 7  (Ch 1)"; }));
    EXPECT_EQ (learn.getMappedParameter (1, 7), processor.getParameterTree().getParameter ("eqMix"));

    learn.cancelLearning(); // what "OK" does
    ASSERT_TRUE (pumpUntil ([&]
                            { return editor->getMidiLearnOverlay() == nullptr; }));

    // "Clear MIDI Mappings" leaves no controller moving any knob.
    learn.clearAllMappings();
    EXPECT_EQ (learn.getMappedParameter (1, 7), nullptr);
}

TEST_F (Taskbar, EveryKnobCanBeLearnedByAClickAtEveryWindowSize)
{
    auto editor = openEditor();
    auto& learn = processor.getMidiLearnManager();
    // Prepared once; every block below uses the 64-sample size.
    processor.prepareToPlay (48000.0, 64);

    for (const auto& size : { juce::Point<int> { 480, 270 }, juce::Point<int> { 1152, 648 }, juce::Point<int> { 1920, 1080 } })
    {
        editor->setSize (size.x, size.y);
        // The overlay's panel must stay inside the window and clear of every knob, or some knob
        // could not be clicked at that size.
        const auto panel = MidiLearnOverlay::geometryFor (size.x, size.y).panel;
        EXPECT_TRUE (editor->getLocalBounds().contains (panel)) << size.x;

        for (int k = 0; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
        {
            const auto& id = QZParlotronAudioProcessorEditor::knobIds()[(size_t) k];
            SCOPED_TRACE (juce::String (size.x) + " " + id);
            // Each knob gets its own controller number, so a mapping from an earlier knob cannot
            // satisfy a later check.
            const int controller = 1 + k;

            editor->startMidiLearn();
            auto* overlay = editor->getMidiLearnOverlay();
            ASSERT_NE (overlay, nullptr);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 64), 0);
            juce::AudioBuffer<float> buffer (2, 64);
            processor.processBlock (buffer, midi);
            learn.timerCallback();
            // The click below only maps once a controller has been received.
            ASSERT_EQ (learn.getLearnState(), MidiLearnManager::ControllerReceived);

            const auto knob = editor->getKnob (k).getBounds();
            EXPECT_FALSE (panel.intersects (knob));
            clickOverlayAt (*overlay, knob.getCentre());
            // A control that changes nothing is never learned.
            EXPECT_EQ (learn.getMappedParameter (1, controller), Parameters::isInactive (id) ? nullptr : processor.getParameterTree().getParameter (id));

            learn.cancelLearning();
            ASSERT_TRUE (pumpUntil ([&]
                                    { return editor->getMidiLearnOverlay() == nullptr; }));
        }
    }
}

TEST_F (Taskbar, ChoosingMidiLearnAgainRestartsAndClosingTheEditorCancelsAWaitingLearn)
{
    auto editor = openEditor();
    auto& learn = processor.getMidiLearnManager();

    editor->startMidiLearn();
    auto* first = editor->getMidiLearnOverlay();
    editor->startMidiLearn();
    EXPECT_NE (editor->getMidiLearnOverlay(), nullptr);
    // After the restart the overlay is the last child, so it is on top of everything else.
    EXPECT_EQ (editor->getChildren().getLast(), editor->getMidiLearnOverlay());
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::WaitingForController);
    juce::ignoreUnused (first);

    // Destroying the editor cancels the waiting learn and clears onStateChanged, so the manager
    // holds no callback into the deleted editor.
    editor.reset();
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::Idle);
    EXPECT_EQ (learn.onStateChanged, nullptr);
    // Runs any steps that were posted before the editor went.
    pumpPostedSteps();
}

TEST_F (Taskbar, LiveSwitchSetsTheModeShowsItAndAPresetLeavesItAlone)
{
    auto editor = openEditor();
    auto& live = editor->getLiveModeButton();
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 1);
    EXPECT_FALSE (live.getToggleState());

    // Within the faceplate, right of the taskbar, at every window size.
    for (const auto& size : { juce::Point<int> { 480, 270 }, juce::Point<int> { 1152, 648 }, juce::Point<int> { 1920, 1080 } })
    {
        editor->setSize (size.x, size.y);
        EXPECT_TRUE (editor->getLocalBounds().contains (live.getBounds())) << size.x;
        auto& next = editor->getPresetBar().getNextButton();
        // The next button lives inside the preset bar, so its bounds are converted into editor
        // coordinates before comparing.
        EXPECT_GT (live.getX(), editor->getLocalArea (&next, next.getLocalBounds()).getRight()) << size.x;
    }

    // The click is delivered through the message loop, so the loop runs briefly before the
    // parameter is read.
    live.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (rawValue (processor, "liveMode"), 1.0f);

    // Loading a preset keeps the live switch at 1, and the button still shows it on.
    editor->getPresetBar().showNext();
    EXPECT_EQ (editor->getPresetBar().getShownName(), names[0]);
    EXPECT_FLOAT_EQ (rawValue (processor, "liveMode"), 1.0f);
    EXPECT_TRUE (live.getToggleState());

    // A host switching it back is shown.
    processor.getParameterTree().getParameter ("liveMode")->setValueNotifyingHost (0.0f);
    // The host's change reaches the button only through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (live.getToggleState());
}
