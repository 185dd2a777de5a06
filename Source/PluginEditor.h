#pragma once

#include "GUI/FaceplateRenderer.h"
#include "GUI/KnobLabel.h"
#include "GUI/LiveModeButtonLookAndFeel.h"
#include "GUI/MidiLearnOverlay.h"
#include "GUI/PresetBar.h"
#include "GUI/PresetDropdownLookAndFeel.h"
#include "GUI/SynthVocalKnobLAF.h"
#include "GUI/TaskbarButtonLookAndFeel.h"
#include "PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>

// The plug-in window: the bitmap faceplate with thirty knobs on it, animated from the levels the
// processor publishes. Resizable from 480 x 270 to 1920 x 1080, always 16:9, and never larger than its
// window leaves room for on the screen it opens on.
class QZParlotronAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::Timer,
                                        private juce::Slider::Listener
{
public:
    static constexpr int numKnobs = FaceplateLayout::numEffectKnobs + FaceplateLayout::numSynthKnobs;
    static constexpr int timerIntervalMs = 33;
    static constexpr int minWidth = 480, minHeight = 270, maxWidth = 1920, maxHeight = 1080;

    explicit QZParlotronAudioProcessorEditor (QZParlotronAudioProcessor&);
    ~QZParlotronAudioProcessorEditor() override;

    // The thirty knob parameter IDs in knob order: twenty faceplate strips, then ten drawn knobs.
    static const std::array<juce::String, numKnobs>& knobIds();

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Lowers the largest size so that the window around the editor (its title bar and borders, and the
    // system's frame) fits the user area of the screen it is on; a no-op while off screen.
    void fitLargestSizeToScreen();

    // Polls the published levels and the effect-knob parameters.
    void timerCallback() override;

    // The timer's work for given levels: mouth and LED frames, then the effect-knob frames; repaints
    // only the rectangles of what changed.
    void updateFaceplateFrames (float talkboxLevelDb, float outputLevelDb);

    const FaceplateRenderer& getRenderer() const noexcept { return renderer; }
    juce::Slider& getKnob (int index) { return knobs[(size_t) index]; }
    juce::Rectangle<float> getSliderBounds (int index) const { return sliderBounds[(size_t) index]; }
    bool areControlsBuilt() const noexcept { return controlsBuilt; }
    KnobLabel& getKnobLabel (int index) { return *knobLabels[(size_t) index]; }
    PresetBar& getPresetBar() noexcept { return presetBar; }
    juce::TextButton& getMenuButton() noexcept { return burgerButton; }
    juce::TextButton& getLiveModeButton() noexcept { return liveButton; }
    MidiLearnOverlay* getMidiLearnOverlay() const noexcept { return midiLearnOverlay.get(); }

    // Burger menu item IDs; the menu shows them in another order.
    enum MenuItem
    {
        resetItem = 1,
        savePresetItem = 2,
        loadPresetItem = 3,
        manualItem = 4,
        helpItem = 5,
        midiLearnItem = 6,
        clearMappingsItem = 7
    };

    void showBurgerMenuDropdown();
    juce::PopupMenu createBurgerMenu();

    // The menu's posted step: the action of the chosen item, if the editor is still on screen.
    void runMenuItem (int itemId);

    void startMidiLearn();

private:
    void initializeControls();
    void sliderValueChanged (juce::Slider*) override;

    // Shows knob k's frame for its parameter's value; repaints its rectangle when the frame changed.
    void updateKnobFrame (int k);

    // Repaints a float rectangle rounded to whole pixels and clipped to the editor.
    void repaintArea (juce::Rectangle<float> area);

    // The thirty knob labels, hidden until their knob is hovered, each attached to its knob.
    void createKnobLabels();
    void placeKnobLabels();

    // The menu button, the preset bar and the live switch.
    void setupTaskbar();

    juce::File resourcesFolder() const;

    // The taskbar controls at their faceplate rectangles.
    void placeTaskbar();

    juce::AudioProcessorValueTreeState& parameterTree;
    QZParlotronAudioProcessor& audioProcessor;
    std::unique_ptr<MidiLearnOverlay> midiLearnOverlay;
    PresetDropdownLookAndFeel menuLookAndFeel; // the burger menu's, and the preset dropdown's
    TaskbarButtonLookAndFeel burgerLookAndFeel;
    juce::TextButton burgerButton;
    PresetBar presetBar;
    juce::TextButton liveButton { "LIVE" };
    LiveModeButtonLookAndFeel liveLookAndFeel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> liveAttachment;
    const juce::Point<float> designSize { 1152.0f, 648.0f };
    SynthVocalKnobLAF synthKnobLookAndFeel;
    FaceplateRenderer renderer;
    std::array<juce::Rectangle<float>, numKnobs> sliderBounds;
    int ledKey = -1;
    std::array<juce::Slider, numKnobs> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> attachments;
    std::array<std::unique_ptr<KnobLabel>, numKnobs> knobLabels;
    std::array<juce::RangedAudioParameter*, FaceplateLayout::numEffectKnobs> effectKnobParameters {};
    bool controlsBuilt = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZParlotronAudioProcessorEditor)
};
