#pragma once

#include <juce_graphics/juce_graphics.h>
#include <array>

// Every element of the faceplate in the 1920 x 1080 pixel grid of its artwork.
namespace FaceplateLayout
{
using Rect = juce::Rectangle<float>;

inline constexpr float width = 1920.0f;
inline constexpr float height = 1080.0f;

inline constexpr int numEffectKnobs = 20;
inline constexpr int numSynthKnobs = 10;
inline constexpr int numLeds = 7;
inline constexpr int framesPerStrip = 32;
inline constexpr int stripsPerAnimation = 4;
inline constexpr int numFrames = framesPerStrip * stripsPerAnimation;

// Sprite names of the twenty effect knobs; their strips are "<name>_q1.png" to "<name>_q4.png".
inline const std::array<const char*, numEffectKnobs> knobNames {
    "Knob_EQ_Mix", "Knob_EQ_Gain", "Knob_EQ_Lo", "Knob_EQ_Mid", "Knob_EQ_Hi",
    "Knob_Color_Mix", "Knob_Color_Gain", "Knob_Color_Type", "Knob_Color_Drive", "Knob_Color_Tone",
    "Knob_Comp_Mix", "Knob_Comp_Gain", "Knob_Comp_Thresh", "Knob_Comp_Att", "Knob_Comp_Rls",
    "Knob_Space_Mix", "Knob_Space_Gain", "Knob_Space_Type", "Knob_Space_Tail", "Knob_Space_Width"
};

// Two rows a plate: Mix and Gain, then the three of the section; a name's width apart, so the names
// printed under them are legible at the editor's smallest usual size.
inline const std::array<Rect, numEffectKnobs> knobSrc {
    Rect { 285, 822, 47, 42 }, Rect { 390, 822, 46, 42 }, Rect { 232, 926, 48, 43 }, Rect { 336, 926, 48, 43 }, Rect { 441, 926, 47, 43 },
    Rect { 676, 822, 44, 42 }, Rect { 780, 822, 43, 43 }, Rect { 624, 926, 44, 43 }, Rect { 728, 926, 44, 43 }, Rect { 832, 926, 43, 43 },
    Rect { 1097, 822, 43, 43 }, Rect { 1200, 822, 44, 42 }, Rect { 1045, 926, 43, 43 }, Rect { 1149, 926, 43, 43 }, Rect { 1252, 926, 44, 43 },
    Rect { 1484, 822, 46, 42 }, Rect { 1588, 822, 47, 42 }, Rect { 1432, 926, 47, 43 }, Rect { 1536, 926, 48, 43 }, Rect { 1640, 926, 48, 43 }
};

// The synth and vocal knobs (editor knobs 20 to 29), drawn as components rather than from strips.
inline const std::array<Rect, numSynthKnobs> synthKnobSrc {
    Rect { 306, 221, 47, 41 }, Rect { 410, 221, 47, 41 }, Rect { 513, 221, 48, 41 }, Rect { 358, 305, 47, 40 }, Rect { 461, 305, 48, 40 },
    Rect { 1359, 221, 48, 41 }, Rect { 1464, 221, 47, 41 }, Rect { 1568, 221, 47, 41 }, Rect { 1411, 305, 48, 40 }, Rect { 1516, 305, 47, 40 }
};

// The name printed under each knob fills this box: 15 px capitals, 9 px in a 1152 x 648 window.
inline constexpr float knobNameWidth = 100.0f;
inline constexpr float knobNameHeight = 28.0f;
inline constexpr float knobNameFontHeight = 25.0f;

inline Rect knobNameFor (Rect knob)
{
    return { knob.getCentreX() - 0.5f * knobNameWidth, knob.getBottom() + 2.0f, knobNameWidth, knobNameHeight };
}

inline const Rect mouthSrc { 827, 201, 266, 239 };

// LED overlay file names (without ".png") in the order of ledSrc.
inline const std::array<const char*, numLeds> ledNames { "LED_1", "LED_2", "LED_3", "LED_EQ", "LED_COLOR", "LED_COMP", "LED_SPACE" };

inline const std::array<Rect, numLeds> ledSrc {
    Rect { 634, 207, 653, 209 }, Rect { 113, 1, 1694, 687 }, Rect { 607, 589, 706, 79 }, Rect { 178, 772, 365, 236 },
    Rect { 584, 782, 331, 226 }, Rect { 1005, 782, 331, 226 }, Rect { 1377, 772, 365, 236 }
};

// The taskbar row, left to right.
inline const Rect burgerSrc { 688, 89, 44, 44 };
inline const Rect saveSrc { 732, 89, 44, 44 };
inline const Rect dropdownSrc { 776, 89, 363, 44 };
inline const Rect prevSrc { 1139, 89, 46, 44 };
inline const Rect nextSrc { 1185, 89, 46, 44 };

// The LIVE switch, drawn by the editor to the right of the taskbar.
inline const Rect liveSrc { 1256, 89, 96, 44 };

// Asset file names, relative to the resources folder.
inline constexpr const char* baseFile = "Parlotron_Base.png";
inline constexpr const char* shadowsFile = "Parlotron_Shadows.png";
inline constexpr const char* knobStripFolder = "Knob_Strips";
inline constexpr const char* mouthStripFolder = "Mouth_Strips";
inline constexpr const char* mouthName = "Mouth";
inline constexpr const char* ledFolder = "LED_Lit";
} // namespace FaceplateLayout
