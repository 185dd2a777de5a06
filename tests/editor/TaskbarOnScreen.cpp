#include "EditorTestSupport.h"

// Steps that act only while the editor is on screen: the menu's actions, the reset and the
// second steps of the preset choosers. Runs on a private X display.
namespace
{
using namespace EditorTest;

class TaskbarOnScreen : public EditorFixture
{
protected:
    std::unique_ptr<QZParlotronAudioProcessorEditor> openOnScreen()
    {
        auto editor = openEditor();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        EXPECT_TRUE (editor->isShowing());
        return editor;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.getParameterTree().getParameter (id); }

    float raw (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setRaw (const juce::String& id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    TempFolder folder;
};
} // namespace

TEST_F (TaskbarOnScreen, ResetReturnsEveryKnobToItsDefaultShowsDefaultAndNextGoesOnFromTheLoadedPreset)
{
    auto editor = openOnScreen();
    const auto& factory = editor->getPresetManager().getFactoryPresets();
    ASSERT_GE (factory.size(), 4);

    editor->getPresetDropdown().setSelectedId (2 + 2, juce::sendNotificationSync);
    setRaw ("eqGain", 7.0f);
    ASSERT_NE (raw ("currentPresetIndex"), -1.0f);

    editor->runMenuItem (QZParlotronAudioProcessorEditor::resetItem);
    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
        }
    }
    EXPECT_FLOAT_EQ (raw ("currentPresetIndex"), -1.0f);

    // The name follows in a posted step.
    EXPECT_EQ (editor->getPresetDropdown().getText(), factory[2].name);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getPresetDropdown().getText() == "Default"; }));

    editor->onNextClicked();
    EXPECT_EQ (editor->getPresetDropdown().getText(), factory[3].name);
}

TEST_F (TaskbarOnScreen, MenuItemsRunTheirActionsAndUnknownIdsNothing)
{
    auto editor = openOnScreen();
    auto& learn = processor.getMidiLearnManager();

    for (const int nothing : { 0, 8, -1 })
        editor->runMenuItem (nothing);
    EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);

    editor->runMenuItem (QZParlotronAudioProcessorEditor::midiLearnItem);
    ASSERT_NE (editor->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::WaitingForController);
    learn.cancelLearning();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getMidiLearnOverlay() == nullptr; }));

    // A hidden editor ignores a menu result that arrives late.
    editor->setVisible (false);
    editor->runMenuItem (QZParlotronAudioProcessorEditor::midiLearnItem);
    EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);
}

TEST_F (TaskbarOnScreen, LoadingAChosenFileAppliesItNamesItAndRemembersItsFolder)
{
    auto editor = openOnScreen();
    const auto file = folder.folder.getChildFile ("Night Lead.parl");
    setRaw ("spaceMix", 0.75f);
    ASSERT_TRUE (editor->getPresetManager().saveUserPreset (file));
    setRaw ("spaceMix", 0.1f);

    struct Case
    {
        juce::File chosen;
        bool loads;
    };
    const auto notAPreset = folder.folder.getChildFile ("notes.txt");
    notAPreset.replaceWithText ("<PARAMETERS spaceMix=\"0.5\"/>");
    for (const auto& c : { Case { {}, false }, Case { folder.folder, false }, Case { notAPreset, false },
                           Case { folder.folder.getChildFile ("missing.parl"), false }, Case { file, true } })
    {
        SCOPED_TRACE (c.chosen.getFullPathName().toStdString());
        QZParlotronAudioProcessorEditor::postPresetLoadStep (editor.get(), c.chosen, nullptr);
        pumpPostedSteps();
        EXPECT_NEAR (raw ("spaceMix"), c.loads ? 0.75f : 0.1f, 1.0e-6f);
        EXPECT_EQ (editor->getPresetDropdown().getText(), c.loads ? "Night Lead" : "Default");
    }
    EXPECT_EQ (editor->getPresetManager().getUserPresetFolder(), folder.folder);
    EXPECT_FLOAT_EQ (raw ("currentPresetIndex"), -1.0f);
}

TEST_F (TaskbarOnScreen, SavingAddsTheExtensionAndAsksBeforeReplacingWhatTheAdjustedNameHits)
{
    auto editor = openOnScreen();
    std::vector<juce::File> asked;
    bool answer = false;
    editor->confirmReplace = [&] (const juce::File& target, std::function<void (bool)> reply)
    {
        asked.push_back (target);
        reply (answer);
    };

    // "Lead.parl" and "Lead" both write Lead.parl; only the second finds it there already.
    setRaw ("eqGain", 3.0f);
    QZParlotronAudioProcessorEditor::postPresetSaveStep (editor.get(), folder.folder.getChildFile ("Lead.parl"), nullptr);
    pumpPostedSteps();
    const auto lead = folder.folder.getChildFile ("Lead.parl");
    ASSERT_TRUE (lead.existsAsFile());
    EXPECT_TRUE (asked.empty());
    EXPECT_EQ (editor->getPresetDropdown().getText(), "Lead");
    EXPECT_EQ (editor->getPresetManager().getUserPresetFolder(), folder.folder);
    const auto firstText = lead.loadFileAsString();

    setRaw ("eqGain", -4.0f);
    answer = false;
    QZParlotronAudioProcessorEditor::postPresetSaveStep (editor.get(), folder.folder.getChildFile ("Lead"), nullptr);
    pumpPostedSteps();
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], lead);
    EXPECT_EQ (lead.loadFileAsString(), firstText) << "declined: the file stays";

    answer = true;
    QZParlotronAudioProcessorEditor::postPresetSaveStep (editor.get(), folder.folder.getChildFile ("Lead"), nullptr);
    pumpPostedSteps();
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_NE (lead.loadFileAsString(), firstText);
    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";

    // A cancelled chooser (no file) changes nothing.
    QZParlotronAudioProcessorEditor::postPresetSaveStep (editor.get(), {}, nullptr);
    pumpPostedSteps();
    EXPECT_EQ (asked.size(), 2u);

    // A dot belongs to the name: "Lead 2.2" is a new preset, not a second Lead 2.parl.
    QZParlotronAudioProcessorEditor::postPresetSaveStep (editor.get(), folder.folder.getChildFile ("Lead 2.2"), nullptr);
    pumpPostedSteps();
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_TRUE (folder.folder.getChildFile ("Lead 2.2.parl").existsAsFile());
    EXPECT_EQ (editor->getPresetDropdown().getText(), "Lead 2.2");
}
