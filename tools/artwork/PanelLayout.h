#pragma once

#include <GUI/FaceplateLayout.h>
#include <vector>

// What the artwork adds to the faceplate's fixed rectangles: the panels, the printed names
// and the lamps behind each LED overlay, all in faceplate space.
namespace PanelLayout
{
using Rect = juce::Rectangle<float>;

struct Plate
{
    const char* title;
    Rect area;
};

// The two upper plates hold the drawn synth and voice knobs (0..4 and 5..9 of synthKnobSrc).
inline const Plate synthPlate { "SYNTH", Rect { 263, 164, 340, 214 } };
inline const Plate voicePlate { "VOICE", Rect { 1317, 164, 340, 214 } };

// The effect plates sit inside their section's LED rectangle, four pixels in, so the glow fits.
inline const std::array<Plate, 4> effectPlates { Plate { "EQ", FaceplateLayout::ledSrc[3].reduced (4) },
                                                 Plate { "COLOUR", FaceplateLayout::ledSrc[4].reduced (4) },
                                                 Plate { "COMPRESSOR", FaceplateLayout::ledSrc[5].reduced (4) },
                                                 Plate { "SPACE", FaceplateLayout::ledSrc[6].reduced (4) } };

inline const std::array<const char*, FaceplateLayout::numEffectKnobs> knobCaptions {
    "Mix", "Gain", "Lo", "Mid", "Hi", "Mix", "Gain", "Type", "Drive", "Tone",
    "Mix", "Gain", "Thresh", "Attack", "Release", "Mix", "Gain", "Type", "Tail", "Width"
};

inline const std::array<const char*, FaceplateLayout::numSynthKnobs> synthCaptions {
    "Unison", "Wave", "Legato", "Glide", "Bend", "Character", "Pitch", "Formant", "Mic", "Gate"
};

inline const Rect taskbarBezel { 676, 79, 567, 64 };
inline const Rect mouthBezel { 813, 187, 294, 267 };
inline constexpr float mouthWindowCorner = 18.0f;

// The upper deck (brand, taskbar, synth, mouth, voice) and its light seam lit by LED_2.
inline const Rect upperDeck = FaceplateLayout::ledSrc[1].reduced (10);
inline constexpr float upperDeckCorner = 26.0f;

// The lower deck holds the four effect plates.
inline const Rect lowerDeck { 123.0f, 700.0f, 1674.0f, 326.0f };

struct Lamp
{
    enum class Shape
    {
        dot,
        segment,
        seam
    };

    int led; // index into ledSrc
    Shape shape;
    Rect area;
    juce::Colour colour;
};

// Every lamp of the faceplate: the base draws them dark, the LED overlays draw them lit.
const std::vector<Lamp>& lamps();
} // namespace PanelLayout
