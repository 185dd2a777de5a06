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

float rawValue (QZParlotronAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

class Taskbar : public EditorFixture
{
protected:
    juce::StringArray factoryNames() const
    {
        juce::StringArray names;
        for (const auto& f : PresetManager::scanFactoryFolder (builtArtwork().getChildFile ("Presets")))
            names.add (f.name);
        return names;
    }

    // A preset's value of a parameter, read from its file.
    float presetValue (const juce::String& name, const juce::String& id) const
    {
        const auto xml = juce::parseXML (builtArtwork().getChildFile ("Presets").getChildFile (name + ".parl"));
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");
        ADD_FAILURE() << "no " << id << " in " << name;
        return 0.0f;
    }
};
} // namespace

TEST_F (Taskbar, BurgerMenuHasItsSevenItemsInThreeGroupsChosenById)
{
    auto editor = openEditor();
    const auto rows = rowsOf (editor->createBurgerMenu());

    const std::vector<std::pair<int, std::string>> expected {
        { 1, "Reset" }, { 0, "" }, { 2, "Save Preset" }, { 3, "Load Preset" }, { 0, "" },
        { 6, "MIDI Learn" }, { 7, "Clear MIDI Mappings" }, { 0, "" }, { 4, "Manual" }, { 5, "Help" }
    };
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id, expected[i].first) << i;
        if (rows[i].id != 0)
        {
            EXPECT_EQ (rows[i].text, expected[i].second);
        }
    }
}

TEST_F (Taskbar, DropdownListsLoadCustomThenEveryFactoryPresetAndShowsDefault)
{
    auto editor = openEditor();
    auto& dropdown = editor->getPresetDropdown();
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 20);

    ASSERT_EQ (dropdown.getNumItems(), names.size() + 1);
    EXPECT_EQ (dropdown.getItemId (0), 1);
    EXPECT_EQ (dropdown.getItemText (0), "Load Custom Preset...");
    for (int k = 0; k < names.size(); ++k)
    {
        EXPECT_EQ (dropdown.getItemId (k + 1), k + 2);
        EXPECT_EQ (dropdown.getItemText (k + 1), names[k]);
    }
    EXPECT_EQ (dropdown.getText(), "Default");
    EXPECT_EQ (dropdown.getSelectedId(), 0);

    // Buttons are plain click areas with the pointing hand; the dropdown keeps the normal cursor.
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_FALSE (editor->getTaskbarButton (b).getClickingTogglesState());
        EXPECT_EQ (editor->getTaskbarButton (b).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
    EXPECT_EQ (dropdown.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (Taskbar, NextAndPreviousRunTheRingThroughTheFactoryList)
{
    auto editor = openEditor();
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 3);
    auto& dropdown = editor->getPresetDropdown();

    editor->onNextClicked();
    EXPECT_EQ (dropdown.getText(), names[0]);
    EXPECT_EQ (dropdown.getSelectedId(), 2);
    EXPECT_FLOAT_EQ (rawValue (processor, "currentPresetIndex"), 0.0f);
    EXPECT_NEAR (rawValue (processor, "spaceMix"), presetValue (names[0], "spaceMix"), 1.0e-4f);

    editor->onNextClicked();
    EXPECT_EQ (dropdown.getText(), names[1]);
    EXPECT_NEAR (rawValue (processor, "spaceMix"), presetValue (names[1], "spaceMix"), 1.0e-4f);

    editor->onPreviousClicked();
    editor->onPreviousClicked();
    EXPECT_EQ (dropdown.getText(), "Default");
    EXPECT_FLOAT_EQ (rawValue (processor, "currentPresetIndex"), -1.0f);
    editor->onPreviousClicked();
    EXPECT_EQ (dropdown.getText(), "Default");

    // From the last preset, next goes round through "Default" to the first again.
    dropdown.setSelectedId (names.size() + 1, juce::sendNotificationSync);
    EXPECT_EQ (dropdown.getText(), names[names.size() - 1]);
    editor->onNextClicked();
    EXPECT_EQ (dropdown.getText(), "Default");
    editor->onNextClicked();
    EXPECT_EQ (dropdown.getText(), names[0]);
}

TEST_F (Taskbar, PickingAFactoryPresetLoadsItAndAReopenedEditorShowsIt)
{
    const auto names = factoryNames();
    ASSERT_GE (names.size(), 6);
    {
        auto editor = openEditor();
        editor->getPresetDropdown().setSelectedId (2 + 4, juce::sendNotificationSync);
        EXPECT_EQ (editor->getPresetDropdown().getText(), names[4]);
        EXPECT_FLOAT_EQ (rawValue (processor, "currentPresetIndex"), 4.0f);
        EXPECT_NEAR (rawValue (processor, "compressMix"), presetValue (names[4], "compressMix"), 1.0e-4f);
        processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (0.9f);
    }

    // The host's values stay as they are: reopening only names the preset.
    auto reopened = openEditor();
    EXPECT_EQ (reopened->getPresetDropdown().getText(), names[4]);
    EXPECT_EQ (reopened->getPresetManager().getPresetIndex(), 4);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getParameter ("eqGain")->getValue(), 0.9f);

    reopened->onNextClicked();
    EXPECT_EQ (reopened->getPresetDropdown().getText(), names[5]);
}

TEST_F (Taskbar, AnIndexOutsideTheFactoryListShowsDefault)
{
    for (const float index : { -1.0f, 499.0f })
    {
        auto* parameter = processor.getParameterTree().getParameter ("currentPresetIndex");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (index));
        auto editor = openEditor();
        EXPECT_EQ (editor->getPresetDropdown().getText(), "Default") << index;
        EXPECT_EQ (editor->getPresetManager().getPresetIndex(), -1) << index;
    }
}

TEST_F (Taskbar, ChooserStepsAfterTheEditorClosedDoNothing)
{
    TempFolder folder;
    const auto preset = folder.folder.getChildFile ("Loud.parl");
    {
        auto writer = openEditor();
        processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (writer->getPresetManager().saveUserPreset (preset));
    }
    processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (0.5f);

    auto editor = openEditor();
    const juce::Component::SafePointer<QZParlotronAudioProcessorEditor> safe (editor.get());
    auto chooser = std::make_shared<juce::FileChooser> ("Load Preset");
    std::weak_ptr<juce::FileChooser> watch = chooser;
    QZParlotronAudioProcessorEditor::postPresetLoadStep (safe, preset, std::move (chooser));
    QZParlotronAudioProcessorEditor::postPresetSaveStep (safe, folder.folder.getChildFile ("Other"), nullptr);
    editor.reset();
    pumpPostedSteps();

    EXPECT_FLOAT_EQ (processor.getParameterTree().getParameter ("eqGain")->getValue(), 0.5f);
    EXPECT_FALSE (folder.folder.getChildFile ("Other.parl").exists());
    EXPECT_TRUE (watch.expired()) << "the step releases the chooser";
}

TEST_F (Taskbar, LabelsShowChangesFromOtherThreadsOnlyOnTheEditorsTick)
{
    auto editor = openEditor();
    const int k = 1; // eqGain
    ASSERT_STREQ (KnobLabelTable::rows[k].parameterId, "eqGain");
    auto& label = editor->getKnobLabel (k);
    const auto before = label.getText();

    std::thread automation ([this] { processor.getParameterTree().getParameter ("eqGain")->setValueNotifyingHost (1.0f); });
    automation.join();
    EXPECT_EQ (label.getText(), before);

    editor->timerCallback();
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
        EXPECT_EQ (label.getBounds(), KnobLabel::roundedPlacementFor (editor->getSliderBounds (k), KnobLabelTable::rows[(size_t) k].placement));
    }
    // Labels lie above the knobs, the taskbar above the labels.
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->getKnobLabel (0)), editor->getIndexOfChildComponent (&editor->getKnob (29)));
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->getTaskbarButton (0)), editor->getIndexOfChildComponent (&editor->getKnobLabel (29)));
}

TEST_F (Taskbar, MidiLearnRunsFromControllerToClickedKnobAndClosesOnOk)
{
    auto editor = openEditor();
    auto& learn = processor.getMidiLearnManager();

    editor->startMidiLearn();
    auto* overlay = editor->getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (overlay->getMessage(), "Touch a MIDI control to begin");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.prepareToPlay (48000.0, 64);
    processor.processBlock (buffer, midi);
    learn.timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return overlay->getMessage() == "Now touch a control in the plugin"; }));

    const auto pos = editor->getKnob (0).getBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, overlay, overlay, now, pos, now, 1, false);
    overlay->mouseDown (click);
    ASSERT_TRUE (pumpUntil ([&] { return overlay->getMessage() == "EQ Mix is now mapped to CC 7  (Ch 1)"; }));
    EXPECT_EQ (learn.getMappedParameter (1, 7), processor.getParameterTree().getParameter ("eqMix"));

    learn.cancelLearning(); // what "OK" does
    ASSERT_TRUE (pumpUntil ([&] { return editor->getMidiLearnOverlay() == nullptr; }));

    // "Clear MIDI Mappings" leaves no controller moving any knob.
    learn.clearAllMappings();
    EXPECT_EQ (learn.getMappedParameter (1, 7), nullptr);
}

TEST_F (Taskbar, ChoosingMidiLearnAgainRestartsAndClosingTheEditorCancelsAWaitingLearn)
{
    auto editor = openEditor();
    auto& learn = processor.getMidiLearnManager();

    editor->startMidiLearn();
    auto* first = editor->getMidiLearnOverlay();
    editor->startMidiLearn();
    EXPECT_NE (editor->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (editor->getChildren().getLast(), editor->getMidiLearnOverlay());
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::WaitingForController);
    juce::ignoreUnused (first);

    editor.reset();
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::Idle);
    EXPECT_EQ (learn.onStateChanged, nullptr);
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
        EXPECT_GT (live.getX(), editor->getTaskbarButton (3).getRight()) << size.x;
    }

    live.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (rawValue (processor, "liveMode"), 1.0f);

    editor->onNextClicked();
    EXPECT_EQ (editor->getPresetDropdown().getText(), names[0]);
    EXPECT_FLOAT_EQ (rawValue (processor, "liveMode"), 1.0f);
    EXPECT_TRUE (live.getToggleState());

    // A host switching it back is shown.
    processor.getParameterTree().getParameter ("liveMode")->setValueNotifyingHost (0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (live.getToggleState());
}
