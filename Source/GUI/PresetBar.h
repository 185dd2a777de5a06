#pragma once

#include "GUI/PresetDropdownLookAndFeel.h"
#include "GUI/TaskbarButtonLookAndFeel.h"
#include "PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class QZParlotronAudioProcessor;

// The taskbar's preset controls: save, the dropdown and the two arrows, each over its picture on the
// faceplate, with the file choosers and the messages that say why a preset was not saved or loaded.
// The name shown is the processor's, so it follows state restores; " *" marks an edited preset.
class PresetBar : public juce::Component
{
public:
    // Dropdown item IDs: the custom-file entry, then the factory list from factoryItemOffset.
    static constexpr int loadCustomItem = 1;
    static constexpr int factoryItemOffset = 2;

    PresetBar (QZParlotronAudioProcessor&, const juce::File& resourcesFolder, PresetDropdownLookAndFeel& dropdownLook);
    ~PresetBar() override;

    // Places the controls at their faceplate rectangles for the faceplate at faceplateBounds in the
    // parent, and takes the bar's own bounds as the union of them.
    void layOut (juce::Rectangle<float> faceplateBounds);

    // What the dropdown does with a picked item ID; any item, the shown one too, loads again.
    void choose (int itemId);
    void showPrevious();
    void showNext();
    void resetToDefault();
    void askForFileToLoad();
    void askForFileToSave();

    // A chooser's answer, acted on only if the bar still exists and shows: posted, so that the chooser
    // is never torn down from inside its own callback.
    enum class ChooserPurpose
    {
        load,
        save
    };
    static void postChosenFile (juce::Component::SafePointer<PresetBar>, juce::File chosen, ChooserPurpose);

    // Shows the processor's preset if it changed since the last call; the window's timer calls it.
    void followProcessor();

    juce::String getShownName() const { return dropdown.getTextWhenNothingSelected(); }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    juce::ComboBox& getDropdown() noexcept { return dropdown; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }

    // Asked before a save replaces an existing file; answers through the callback. The default
    // shows a question box; tests answer directly.
    std::function<void (const juce::File& target, std::function<void (bool replace)> answer)> confirmReplace;

    // Tells the musician why a save or load failed. The default shows a message box.
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    void resized() override;

private:
    void loadChosenFile (const juce::File&);
    void saveToChosenFile (const juce::File&);
    void writePresetFile (const juce::File&);
    void launchChooser (const juce::String& title, int mode, ChooserPurpose);
    void report (const juce::String& title, const juce::Result&);
    void refreshName();

    QZParlotronAudioProcessor& processor;
    PresetManager presetManager;
    PresetDropdownLookAndFeel& dropdownLook;
    TaskbarButtonLookAndFeel buttonLook;
    juce::TextButton saveButton, previousButton, nextButton;
    juce::ComboBox dropdown { juce::String() };
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Rectangle<int> saveArea, dropdownArea, previousArea, nextArea; // in the parent
    int shownVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
