/*
 * Shared colours and two font helpers for the faceplate painters. Both helpers use the same
 * typeface and pass tracking on as the extra kerning factor. font sets weight with the bold flag,
 * while condensed picks a named condensed style.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The faceplate's palette and type.
namespace ArtworkStyle
{
inline const juce::Colour bodyTop { 0xff2b2e34 };
inline const juce::Colour bodyBottom { 0xff18191d };
inline const juce::Colour plateFace { 0xff33363c };
inline const juce::Colour plateEdgeLight { 0x40ffffff };
inline const juce::Colour plateEdgeDark { 0xa0000000 };
inline const juce::Colour recess { 0xff0c0d0f };
inline const juce::Colour print { 0xffdcdad2 };
inline const juce::Colour printDim { 0xff8d8c87 };
inline const juce::Colour accent { 0xfff0a032 };
inline const juce::Colour presetField { 0xffd8d4c6 };

inline juce::Font font (float height, bool bold, float tracking = 0.0f)
{
    juce::Font f ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
    f.setExtraKerningFactor (tracking);
    return f;
}

inline juce::Font condensed (float height, bool bold, float tracking = 0.0f)
{
    // The style is chosen by name, so condensed bold and condensed plain are looked up as separate
    // faces of the family rather than made by a bold flag.
    juce::Font f ("DejaVu Sans", bold ? "Condensed Bold" : "Condensed", height);
    f.setExtraKerningFactor (tracking);
    return f;
}
} // namespace ArtworkStyle
