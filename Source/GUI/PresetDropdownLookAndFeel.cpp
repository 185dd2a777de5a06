/*
 * Paints the preset combo box and its popup menu in black on white, with text sized from the scale
 * field. drawComboBox paints nothing, so only the label placed by positionComboBoxText shows. The
 * nothing-selected text is drawn with that label's colour, font and justification, so it looks
 * like a selected entry. Popup items use the same design height times scale as the label's font.
 */
#include "PresetDropdownLookAndFeel.h"

#include <cmath>

void PresetDropdownLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

void PresetDropdownLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Nearest integer, ties to even, like every other pixel value of the editor.
    const auto top = (int) std::nearbyint (0.14 * box.getHeight());
    label.setBounds (5, top, box.getWidth() - 10, box.getHeight() - top);
    label.setFont (juce::Font (fontHeight(), juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setJustificationType (juce::Justification::centredLeft);
}

void PresetDropdownLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (label.getFont());
    // The label's bounds are in the box's coordinates, the same space g paints in, so removing its
    // border gives the area where the label itself would draw.
    const auto area = label.getBorderSize().subtractedFrom (label.getBounds());
    // Text stays on one line and may be squeezed horizontally down to the label's minimum scale
    // before it is cut.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(), 1, label.getMinimumHorizontalScale());
}

void PresetDropdownLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    // One-pixel frame along the menu's outer edge, drawn over the white fill.
    g.drawRect (0, 0, width, height, 1);
}

void PresetDropdownLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                                   bool isHighlighted, bool, bool, const juce::String& text, const juce::String&,
                                                   const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        // The separator is inset 2 pixels at each end.
        const int left = area.getX() + 2, right = area.getRight() - 2;
        // An item 4 pixels wide or narrower leaves left no smaller than right, so no line is
        // drawn.
        if (left < right)
        {
            g.setColour (juce::Colours::grey);
            // One-pixel line at the vertical middle, using integer division: height 7 puts it 3
            // pixels down.
            g.fillRect (left, area.getY() + area.getHeight() / 2, right - left, 1);
        }
        return;
    }

    if (isHighlighted)
    {
        g.setColour (juce::Colour (highlightColour));
        g.fillRect (area);
    }

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (designFontHeight * scale, juce::Font::plain));
    // Text is inset 5 pixels on each side. jmax keeps the width at 0 for items narrower than 10
    // pixels. The final true gives an ellipsis when the text does not fit.
    g.drawText (text, area.getX() + 5, area.getY(), juce::jmax (area.getWidth() - 10, 0), juce::jmax (area.getHeight(), 0),
                juce::Justification::centredLeft, true);
}
