/*
 * Drives the editor while it sits in a real desktop window with a title bar and a taskbar entry:
 * the burger menu's actions, the reset, and the chooser follow-up steps that
 * PresetBar::postChosenFile posts. Each test reads the outcome from three places: the processor's
 * parameters in their own units, the preset bar's shown name, and the messages the bar would show.
 * Chooser results only take effect once the posted steps are pumped, so every check of them
 * follows pumpPostedSteps. The last test puts the editor in a DocumentWindow and checks that the
 * largest size allowed, plus the window's frame, still fits the display's user area.
 */
#include "EditorTestSupport.h"

// Steps that act only while the editor is on screen: the menu's actions, the reset and the
// second steps of the preset choosers. Runs on a private X display.
namespace
{
using namespace EditorTest;

class TaskbarOnScreen : public EditorFixture
{
protected:
    // Opens the fixture's editor and puts it on the desktop; the isShowing check fails the test
    // here if no peer could be shown, before any step that only acts on a showing editor runs.
    std::unique_ptr<QZParlotronAudioProcessorEditor> openOnScreen()
    {
        auto editor = openEditor();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        EXPECT_TRUE (editor->isShowing());
        return editor;
    }

    // Looks the ID up in the processor's parameter tree and dereferences the result, so callers
    // pass only IDs the processor defines.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.getParameterTree().getParameter (id); }

    // Converts the normalised 0..1 value back into the parameter's own range, so a value written
    // with setRaw (id, 7.0f) reads back as 7.0f.
    float raw (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // Converts to 0..1 and sets through setValueNotifyingHost, so the editor and the host hear the
    // change as they would an automation move.
    void setRaw (const juce::String& id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    // Scratch folder for the presets these tests write and for the files they offer the choosers.
    TempFolder folder;
};
} // namespace

TEST_F (TaskbarOnScreen, ResetReturnsEverySoundControlToItsDefaultShowsDefaultAndTheRingGoesOnFromThere)
{
    auto editor = openOnScreen();
    auto& bar = editor->getPresetBar();
    const auto& factory = bar.getPresetManager().getFactoryPresets();
    ASSERT_GE (factory.size(), 4);

    // Dropdown IDs start at 2 for factory preset 0, so ID 4 picks factory index 2, which the
    // assertion below confirms.
    bar.choose (2 + 2);
    // One sound control edited and the live switch turned on: the reset must undo the first and
    // keep the second.
    setRaw ("eqGain", 7.0f);
    setRaw ("liveMode", 1.0f);
    ASSERT_EQ (processor.getCurrentPreset().get().factoryIndex, 2);

    // Runs the same action as picking Reset in the burger menu.
    editor->runMenuItem (QZParlotronAudioProcessorEditor::resetItem);
    for (auto* p : processor.getParameters())
    {
        // Compares normalised values against each parameter's default; the streamed ID names any
        // parameter that did not return.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() != "liveMode")
        {
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
        }
    }
    EXPECT_FLOAT_EQ (raw ("liveMode"), 1.0f) << "the live switch is the player's, not the sound's";
    // An index of -1 means no factory preset is current after the reset.
    EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, -1);
    EXPECT_EQ (bar.getShownName(), "Default");

    // From "Default" the ring goes to factory preset 0, not to the one after index 2 that was
    // chosen before the reset.
    bar.showNext();
    EXPECT_EQ (bar.getShownName(), factory[0].name);
}

TEST_F (TaskbarOnScreen, MenuItemsRunTheirActionsAndUnknownIdsNothing)
{
    auto editor = openOnScreen();
    auto& learn = processor.getMidiLearnManager();

    // None of these is an ID of the menu's items, so none may open the learn overlay.
    for (const int nothing : { 0, 8, -1 })
        editor->runMenuItem (nothing);
    EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);

    editor->runMenuItem (QZParlotronAudioProcessorEditor::midiLearnItem);
    ASSERT_NE (editor->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::WaitingForController);
    learn.cancelLearning();
    // The overlay is removed after the learn state changes, not at once, so the test pumps the
    // message loop until it is gone.
    ASSERT_TRUE (pumpUntil ([&]
                            { return editor->getMidiLearnOverlay() == nullptr; }));

    // A hidden editor ignores a menu result that arrives late.
    editor->setVisible (false);
    editor->runMenuItem (QZParlotronAudioProcessorEditor::midiLearnItem);
    EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);
}

TEST_F (TaskbarOnScreen, LoadingAChosenFileAppliesItNamesItOrSaysWhyNot)
{
    auto editor = openOnScreen();
    auto& bar = editor->getPresetBar();
    std::vector<juce::String> messages;
    // Collects each message text and checks that every message carries the load-failure title.
    bar.showMessage = [&] (const juce::String& title, const juce::String& text)
    {
        EXPECT_EQ (title, "Preset Not Loaded");
        messages.push_back (text);
    };

    const auto file = folder.folder.getChildFile ("Night Lead.parl");
    // The saved preset holds spaceMix 0.75. After the reset, spaceMix is moved to 0.1, so a failed
    // load leaves 0.1 and a good load brings back 0.75.
    setRaw ("spaceMix", 0.75f);
    ASSERT_TRUE (bar.getPresetManager().saveUserPreset (file));
    bar.resetToDefault();
    setRaw ("spaceMix", 0.1f);
    // The shown name follows edits only on the editor's tick, so the tick is run by hand to reach
    // "Default *".
    editor->timerCallback();
    const auto shownBefore = bar.getShownName();
    ASSERT_EQ (shownBefore, "Default *");

    // Each case pairs a chosen file with the text that a failed load's message must contain.
    struct Case
    {
        juce::File chosen;
        const char* reason; // nullptr: loads; empty: nothing to say (a cancelled chooser)
    };
    // The three files fail in different ways: a wrong extension with preset-like content,
    // truncated XML, and well-formed XML with a foreign root element.
    const auto notAPreset = folder.folder.getChildFile ("notes.txt");
    notAPreset.replaceWithText ("<PARAMETERS spaceMix=\"0.5\"/>");
    const auto corrupt = folder.folder.getChildFile ("Corrupt.parl");
    corrupt.replaceWithText ("<PARAMETERS><PARAM id=\"spaceMix\" value=");
    const auto foreign = folder.folder.getChildFile ("Foreign.parl");
    foreign.replaceWithText ("<SOMETHING_ELSE/>");
    // The good preset comes last, so every failing case starts from the same state: spaceMix 0.1
    // and "Default *".
    for (const auto& c : { Case { {}, "" }, Case { folder.folder, "presets are .parl files" }, Case { notAPreset, "presets are .parl files" },
                           Case { folder.folder.getChildFile ("missing.parl"), "does not exist" },
                           Case { corrupt, "not well-formed XML" }, Case { foreign, "not a preset of this plug-in" }, Case { file, nullptr } })
    {
        SCOPED_TRACE (c.chosen.getFullPathName().toStdString());
        messages.clear();
        // Posts the step a load chooser would run with this result; nothing happens until the
        // posted steps are pumped on the next line.
        PresetBar::postChosenFile (&bar, c.chosen, PresetBar::ChooserPurpose::load);
        pumpPostedSteps();
        // Allows for float rounding through the file's text; 0.75 is expected only for the one
        // case that loads.
        EXPECT_NEAR (raw ("spaceMix"), c.reason == nullptr ? 0.75f : 0.1f, 1.0e-6f);
        EXPECT_EQ (bar.getShownName(), c.reason == nullptr ? "Night Lead" : shownBefore) << "never a name that did not load";
        // The empty reason marks the cancelled chooser, which must stay silent just like a good
        // load.
        if (c.reason == nullptr || *c.reason == 0)
        {
            EXPECT_TRUE (messages.empty());
        }
        else
        {
            ASSERT_EQ (messages.size(), 1u);
            EXPECT_TRUE (messages[0].contains (c.reason)) << messages[0];
        }
    }
    // After the good load, the user preset folder is the folder of the loaded file, and the
    // current preset is of the user kind.
    EXPECT_EQ (bar.getPresetManager().getUserPresetFolder(), folder.folder);
    EXPECT_EQ (processor.getCurrentPreset().get().kind, CurrentPreset::Kind::user);
}

TEST_F (TaskbarOnScreen, SavingAddsTheExtensionAndAsksBeforeReplacingWhatTheAdjustedNameHits)
{
    auto editor = openOnScreen();
    auto& bar = editor->getPresetBar();
    std::vector<juce::File> asked;
    bool answer = false;
    // Records each file the bar asks about and answers at once with the current value of answer,
    // so the test decides whether a replace goes ahead.
    bar.confirmReplace = [&] (const juce::File& target, std::function<void (bool)> reply)
    {
        asked.push_back (target);
        reply (answer);
    };
    // Every save here either succeeds or is declined silently, so any message fails the test.
    bar.showMessage = [] (const juce::String&, const juce::String& text)
    { ADD_FAILURE() << text; };
    // Posts the chosen file for the save purpose and runs the posted steps, as a save chooser's
    // result would arrive.
    const auto save = [&] (const juce::File& chosen)
    {
        PresetBar::postChosenFile (&bar, chosen, PresetBar::ChooserPurpose::save);
        pumpPostedSteps();
    };

    // "Lead.parl" and "Lead" both write Lead.parl; only the second finds it there already.
    setRaw ("eqGain", 3.0f);
    save (folder.folder.getChildFile ("Lead.parl"));
    const auto lead = folder.folder.getChildFile ("Lead.parl");
    ASSERT_TRUE (lead.existsAsFile());
    EXPECT_TRUE (asked.empty());
    // The shown name is the file name without ".parl".
    EXPECT_EQ (bar.getShownName(), "Lead");
    // Saving moves the user preset folder to the folder of the chosen file.
    EXPECT_EQ (bar.getPresetManager().getUserPresetFolder(), folder.folder);
    // Kept so the later saves can tell whether the file was overwritten.
    const auto firstText = lead.loadFileAsString();

    setRaw ("eqGain", -4.0f);
    answer = false;
    // "Lead" gets ".parl" added, hits the file written above, and so asks about lead before
    // writing.
    save (folder.folder.getChildFile ("Lead"));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], lead);
    EXPECT_EQ (lead.loadFileAsString(), firstText) << "declined: the file stays";

    answer = true;
    save (folder.folder.getChildFile ("Lead"));
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_NE (lead.loadFileAsString(), firstText);
    // Only files are counted, so Lead.parl must be the only file in the folder after the replace.
    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";

    // A cancelled chooser (no file) changes nothing.
    save ({});
    EXPECT_EQ (asked.size(), 2u);

    // A dot belongs to the name: "Lead 2.2" is a new preset, not a second Lead 2.parl.
    save (folder.folder.getChildFile ("Lead 2.2"));
    EXPECT_EQ (asked.size(), 2u);
    // The extension is added after the whole name, dot included.
    EXPECT_TRUE (folder.folder.getChildFile ("Lead 2.2.parl").existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Lead 2.2");
}

TEST_F (TaskbarOnScreen, AFailedSaveSaysWhyAndKeepsTheShownName)
{
    auto editor = openOnScreen();
    auto& bar = editor->getPresetBar();
    std::vector<juce::String> messages;
    bar.showMessage = [&] (const juce::String& title, const juce::String& text)
    {
        EXPECT_EQ (title, "Preset Not Saved");
        messages.push_back (text);
    };

    // ID 3 is factory index 1; its name is the one every failed save must leave shown.
    bar.choose (2 + 1);
    const auto shown = bar.getShownName();
    const auto aFile = folder.folder.getChildFile ("notes.txt");
    // A plain file, used below as if it were a folder.
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));

    struct Case
    {
        const char* what;
        juce::File chosen;
        const char* reason;
    };
    // 250 bytes fit a file system's 255, but not with ".parl" added.
    const auto longName = juce::String::repeatedString ("a", 250);
    // 250 "b" plus ".parl" is exactly 255 characters.
    const auto fits = juce::String::repeatedString ("b", 250);
    for (const auto& c : { Case { "missing folder", folder.folder.getChildFile ("gone").getChildFile ("Lead"), "cannot be written to" },
                           Case { "folder is a file", aFile.getChildFile ("Lead"), "cannot be written to" },
                           Case { "name too long", folder.folder.getChildFile (longName + "x"), "too long" },
                           Case { "a folder of that name", folder.folder.getChildFile ("Taken.parl"), "is a folder" } })
    {
        SCOPED_TRACE (c.what);
        // The folder named Taken.parl is created only when its case is reached, so the earlier
        // cases run without it.
        if (juce::String (c.what) == "a folder of that name")
        {
            ASSERT_TRUE (c.chosen.createDirectory());
        }
        messages.clear();
        PresetBar::postChosenFile (&bar, c.chosen, PresetBar::ChooserPurpose::save);
        pumpPostedSteps();
        // Each failure yields exactly one message, and its text names the reason.
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].contains (c.reason)) << messages[0];
        EXPECT_EQ (bar.getShownName(), shown);
    }

    // The longest name the file system takes still saves: the temporary file's name is short.
    messages.clear();
    PresetBar::postChosenFile (&bar, folder.folder.getChildFile (fits), PresetBar::ChooserPurpose::save);
    pumpPostedSteps();
    EXPECT_TRUE (messages.empty());
    EXPECT_TRUE (folder.folder.getChildFile (fits + ".parl").existsAsFile());
    EXPECT_EQ (bar.getShownName(), fits);
}

TEST_F (TaskbarOnScreen, TheLargestWindowFitsTheScreenWithItsTitleBar)
{
    // The editor in a window with a title bar, as the Standalone shows it, on a screen smaller than the
    // largest faceplate (the display is 1600 x 1000).
    auto editor = openEditor();
    // With a non-native title bar, the window draws its own title bar inside its bounds, so the
    // window's size minus the editor's size gives the frame.
    juce::DocumentWindow window ("Parlotron", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (false);
    // The window resizes to fit the editor but does not own it; the unique_ptr still does.
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    ASSERT_TRUE (editor->isShowing());
    // Called after the editor is in the window, so the title bar can be taken into account.
    editor->fitLargestSizeToScreen();

    // The user area of the display that holds the window, which excludes space the desktop
    // reserves.
    const auto room = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
    const auto extraWidth = window.getWidth() - editor->getWidth();
    const auto extraHeight = window.getHeight() - editor->getHeight();
    const auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // Precondition: the largest faceplate plus the title bar is taller than the screen, so the
    // limit below really comes from the screen.
    ASSERT_LT (room.getHeight(), QZParlotronAudioProcessorEditor::maxHeight + extraHeight);

    // As large as fits in whole steps of 16 x 9, and no larger.
    EXPECT_LE (limits->getMaximumWidth() + extraWidth, room.getWidth());
    EXPECT_LE (limits->getMaximumHeight() + extraHeight, room.getHeight());
    // One more 16 x 9 step would overflow the width or the height.
    EXPECT_TRUE (limits->getMaximumWidth() + 16 + extraWidth > room.getWidth() || limits->getMaximumHeight() + 9 + extraHeight > room.getHeight());
    // An exact 16:9 ratio, e.g. 1600 x 900 gives 14400 on both sides.
    EXPECT_EQ (limits->getMaximumWidth() * 9, limits->getMaximumHeight() * 16);
    EXPECT_EQ (limits->getMinimumWidth(), QZParlotronAudioProcessorEditor::minWidth);

    // Asked for more, the editor takes the largest size that fits.
    editor->setBoundsConstrained ({ 0, 0, 1920, 1080 });
    EXPECT_EQ (editor->getHeight(), limits->getMaximumHeight());
    EXPECT_EQ (editor->getWidth(), limits->getMaximumWidth());
    // Detaches the editor from the window, which never owned it.
    window.clearContentComponent();
}
