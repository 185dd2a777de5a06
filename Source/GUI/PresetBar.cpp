/*
 * Places the preset controls over their pictures on the faceplate and routes each one to the owned
 * PresetManager; any failed Result goes to showMessage. File choosers run asynchronously, and
 * their answers are posted back to the message loop and dropped if the bar is gone or hidden. The
 * shown name is refreshed after every action and whenever followProcessor sees the processor's
 * preset version change, so restores made elsewhere appear too. showMessage and confirmReplace
 * default to alert boxes and can be replaced.
 */
#include "GUI/PresetBar.h"
#include "GUI/FaceplateLayout.h"
#include "GUI/FaceplateRenderer.h"
#include "PluginProcessor.h"

namespace fl = FaceplateLayout;

PresetBar::PresetBar (QZParlotronAudioProcessor& p, const juce::File& resourcesFolder, PresetDropdownLookAndFeel& look)
    : processor (p)
    , presetManager (p, PresetManager::Folders { resourcesFolder, {} })
    , dropdownLook (look)
{
    // The bar lets clicks through and only its children take them, so the gaps inside the union of
    // their bounds do not block the faceplate below.
    setInterceptsMouseClicks (false, true);

    const auto setUpButton = [this] (juce::TextButton& button, std::function<void()> action)
    {
        // buttonLook is a member, so the destructor detaches it from every control before members
        // are destroyed.
        button.setLookAndFeel (&buttonLook);
        button.setClickingTogglesState (false);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (action);
        addAndMakeVisible (button);
    };
    setUpButton (saveButton, [this]
                 { askForFileToSave(); });
    setUpButton (previousButton, [this]
                 { showPrevious(); });
    setUpButton (nextButton, [this]
                 { showNext(); });

    dropdown.setLookAndFeel (&dropdownLook);
    // The custom entry is ID 1 and factory preset k gets ID k + 2, which leaves 0 free for
    // "nothing selected".
    dropdown.addItem ("Load Custom Preset...", loadCustomItem);
    dropdown.addSeparator();
    const auto& factory = presetManager.getFactoryPresets();
    for (int k = 0; k < factory.size(); ++k)
        dropdown.addItem (factory.getReference (k).name, k + factoryItemOffset);
    dropdown.onChange = [this]
    { choose (dropdown.getSelectedId()); };
    addAndMakeVisible (dropdown);

    showMessage = [] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };

    // A non-zero result from the box means Replace was pressed; Cancel or closing the box answers
    // false.
    confirmReplace = [] (const juce::File& file, std::function<void (bool)> answer)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace Preset",
                                            "\"" + file.getFileName() + "\" already exists. Do you want to replace it?", "Replace",
                                            "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([answer] (int result)
                                                                                 { answer (result != 0); }));
    };

    // shownVersion starts at -1, so this shows the processor's name at once unless the version is
    // also -1.
    followProcessor();
}

PresetBar::~PresetBar()
{
    // The chooser goes first, before the controls it serves are torn down.
    chooser.reset();
    for (auto* control : std::initializer_list<juce::Component*> { &saveButton, &previousButton, &nextButton, &dropdown })
        control->setLookAndFeel (nullptr);
}

void PresetBar::layOut (juce::Rectangle<float> faceplateBounds)
{
    // Maps a rectangle from the faceplate's grid into the parent and rounds it with
    // FaceplateRenderer::roundToEven.
    const auto place = [faceplateBounds] (juce::Rectangle<float> faceplateRect)
    { return FaceplateRenderer::roundToEven (FaceplateRenderer::mapToEditor (faceplateRect, faceplateBounds)); };

    saveArea = place (fl::saveSrc);
    dropdownArea = place (fl::dropdownSrc);
    previousArea = place (fl::prevSrc);
    nextArea = place (fl::nextSrc);
    // The areas stay in parent coordinates; the bar covers exactly their union.
    setBounds (saveArea.getUnion (dropdownArea).getUnion (previousArea).getUnion (nextArea));
    // setBounds sends no resize when only the position changes, so the children are placed
    // explicitly.
    resized();
}

void PresetBar::resized()
{
    const auto origin = getPosition();
    // Parent coordinates minus the bar's origin give child coordinates: a save area at (100, 20)
    // in a bar at (90, 10) lands at (10, 10).
    saveButton.setBounds (saveArea - origin);
    dropdown.setBounds (dropdownArea - origin);
    previousButton.setBounds (previousArea - origin);
    nextButton.setBounds (nextArea - origin);
}

void PresetBar::choose (int itemId)
{
    // Nothing stays selected, so picking the entry shown (or the custom entry after a cancelled
    // chooser) is a change again the next time.
    dropdown.setSelectedId (0, juce::dontSendNotification);

    if (itemId == loadCustomItem)
        askForFileToLoad();
    else if (itemId >= factoryItemOffset)
        report ("Preset Not Loaded", presetManager.loadFactoryPreset (itemId - factoryItemOffset));
    // The name is restored even after the custom entry, whose chooser answers later.
    refreshName();
}

void PresetBar::showPrevious()
{
    report ("Preset Not Loaded", presetManager.loadPreviousPreset());
    refreshName();
}

void PresetBar::showNext()
{
    report ("Preset Not Loaded", presetManager.loadNextPreset());
    refreshName();
}

void PresetBar::resetToDefault()
{
    presetManager.loadDefaultPreset();
    refreshName();
}

void PresetBar::askForFileToLoad()
{
    launchChooser ("Load Preset", juce::FileBrowserComponent::openMode, ChooserPurpose::load);
}

void PresetBar::askForFileToSave()
{
    // No overwrite warning from the chooser: it would judge the name before ".parl" is added.
    launchChooser ("Save Preset", juce::FileBrowserComponent::saveMode, ChooserPurpose::save);
}

void PresetBar::launchChooser (const juce::String& title, int mode, ChooserPurpose purpose)
{
    // The folder is prepared before the chooser opens in it.
    presetManager.prepareUserPresetFolder();
    chooser = std::make_unique<juce::FileChooser> (title, presetManager.getUserPresetFolder(), "*.parl", true);
    // A SafePointer, not this, is captured because the chooser can finish after the bar is
    // deleted.
    chooser->launchAsync (mode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer (this), purpose] (const juce::FileChooser& finished)
                          { postChosenFile (safe, finished.getResult(), purpose); });
}

void PresetBar::postChosenFile (SafePointer<PresetBar> safe, juce::File chosen, ChooserPurpose purpose)
{
    juce::MessageManager::callAsync ([safe, chosen, purpose]
                                     {
        // A hidden bar drops the answer just as a deleted one does.
        if (safe == nullptr || ! safe->isShowing())
            return;
        if (purpose == ChooserPurpose::load)
            safe->loadChosenFile (chosen);
        else
            safe->saveToChosenFile (chosen); });
}

void PresetBar::loadChosenFile (const juce::File& chosen)
{
    // No file is a cancelled chooser: nothing to say.
    if (chosen == juce::File())
        return;

    report ("Preset Not Loaded", presetManager.loadUserPreset (chosen));
    refreshName();
}

void PresetBar::saveToChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    // The preset extension is added first, so the existence check and the question name the file
    // that will be written.
    const auto target = PresetManager::withPresetExtension (chosen);
    if (! target.existsAsFile())
    {
        writePresetFile (target);
        return;
    }

    // The answer can arrive later, so the same exists-and-showing check guards the write.
    confirmReplace (target, [safe = SafePointer (this), target] (bool replace)
                    {
        if (replace && safe != nullptr && safe->isShowing())
            safe->writePresetFile (target); });
}

void PresetBar::writePresetFile (const juce::File& target)
{
    report ("Preset Not Saved", presetManager.saveUserPreset (target));
    // The name is refreshed whether or not the save succeeded.
    refreshName();
}

void PresetBar::report (const juce::String& title, const juce::Result& result)
{
    // Only failures are shown, and none at all while showMessage is empty.
    if (result.failed() && showMessage != nullptr)
        showMessage (title, result.getErrorMessage());
}

void PresetBar::followProcessor()
{
    // While the version is unchanged, each timer call costs only this comparison.
    if (const auto version = processor.getCurrentPreset().getVersion(); version != shownVersion)
        refreshName();
}

void PresetBar::refreshName()
{
    // The version is recorded first, so followProcessor does not refresh again for the same
    // preset.
    shownVersion = processor.getCurrentPreset().getVersion();
    // With no item selected, the dropdown shows the text set on the next line, which carries the
    // name.
    dropdown.setSelectedId (0, juce::dontSendNotification);
    dropdown.setTextWhenNothingSelected (presetManager.getDisplayName());
}
