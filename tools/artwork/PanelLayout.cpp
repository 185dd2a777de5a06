/*
 * Builds the lamp list in a fixed order: voice bars, the upper-deck seam and plate dots, the
 * output row, then the effect plate dots. Each lamp records which ledSrc overlay lights it.
 * lamps() keeps the list in a function-local static, built on the first call and returned by
 * reference from then on.
 */
#include "PanelLayout.h"

#include <cmath>

namespace PanelLayout
{
namespace
{
const juce::Colour amber { 0xffffa630 };
const juce::Colour green { 0xff58e07a };
const juce::Colour red { 0xffff4a3a };

// Rows of segments either side of the mouth, longest at mouth height: the voice radiating out.
void addVoiceBars (std::vector<Lamp>& list)
{
    const auto area = FaceplateLayout::ledSrc[0];
    constexpr int rows = 11;
    constexpr float segmentWidth = 9.0f, segmentHeight = 7.0f, pitchX = 13.0f;
    // The first row sits 12 below the area's top and the last 12 above its bottom. y is the
    // segment's top edge, half a segment above the row line.
    const float pitchY = (area.getHeight() - 24.0f) / (float) (rows - 1);
    const float gapToMouth = 26.0f;
    for (int row = 0; row < rows; ++row)
    {
        const float d = (float) (row - rows / 2) / 3.1f;
        // A Gaussian falloff around row 5 gives 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4 segments per
        // side, 168 lamps in all.
        const int segments = 3 + (int) std::lround (9.0 * std::exp (-(double) (d * d)));
        const float y = area.getY() + 12.0f + (float) row * pitchY - segmentHeight * 0.5f;
        for (int s = 0; s < segments; ++s)
        {
            const float offset = gapToMouth + (float) s * pitchX;
            // Segments mirror each other, starting 26 units from the mouth and stepping 13 units
            // outward, which leaves 4-unit gaps.
            const float leftX = FaceplateLayout::mouthSrc.getX() - offset - segmentWidth;
            const float rightX = FaceplateLayout::mouthSrc.getRight() + offset;
            list.push_back ({ 0, Lamp::Shape::segment, { leftX, y, segmentWidth, segmentHeight }, amber });
            list.push_back ({ 0, Lamp::Shape::segment, { rightX, y, segmentWidth, segmentHeight }, amber });
        }
    }
}

// A row of round LEDs under the speaker grille: green, then amber, then red towards the right.
void addOutputRow (std::vector<Lamp>& list)
{
    const auto area = FaceplateLayout::ledSrc[2];
    constexpr int count = 32;
    constexpr float diameter = 11.0f;
    const float pitch = (area.getWidth() - 40.0f) / (float) (count - 1);
    const float cy = area.getCentreY();
    for (int i = 0; i < count; ++i)
    {
        // Indices 0..21 are green, 22..27 amber and 28..31 red. Centres run from 20 units inside
        // the left edge to 20 inside the right.
        const auto colour = i < 22 ? green : (i < 28 ? amber : red);
        const float cx = area.getX() + 20.0f + (float) i * pitch;
        list.push_back ({ 2, Lamp::Shape::dot, { cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter }, colour });
    }
}

std::vector<Lamp> makeLamps()
{
    std::vector<Lamp> list;
    addVoiceBars (list);

    list.push_back ({ 1, Lamp::Shape::seam, upperDeck, amber });
    for (const auto* plate : { &synthPlate, &voicePlate })
        list.push_back ({ 1, Lamp::Shape::dot, { plate->area.getX() + 16.0f, plate->area.getY() + 13.0f, 9.0f, 9.0f }, amber });

    addOutputRow (list);

    for (int i = 0; i < (int) effectPlates.size(); ++i)
    {
        const auto& plate = effectPlates[(size_t) i].area;
        // LED index 3 + i matches the ledSrc rectangle each effect plate was cut from.
        list.push_back ({ 3 + i, Lamp::Shape::dot, { plate.getX() + 16.0f, plate.getY() + 14.0f, 9.0f, 9.0f }, amber });
    }
    return list;
}
} // namespace

const std::vector<Lamp>& lamps()
{
    static const auto list = makeLamps();
    return list;
}
} // namespace PanelLayout
