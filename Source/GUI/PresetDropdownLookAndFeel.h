#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset dropdown shows only its text (the faceplate paints the field), and popup menus are a
// plain white list with a black frame.
class PresetDropdownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float designFontHeight = 12.0f;            // at UI scale 1
    static constexpr juce::uint32 highlightColour = 0x4cadd8e6; // light blue at alpha 0x4c

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    // The shown preset is the text for nothing selected, so that every entry, the shown one too, can
    // be picked again: drawn exactly as a selected entry's text.
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    // Text height in pixels at the current scale.
    float fontHeight() const noexcept { return juce::jlimit (0.1f, 10000.0f, designFontHeight * scale); }

    float scale = 1.0f; // the editor's UI scale, set on every resize
};
