#pragma once

#include "PanelLayout.h"

// One lamp, dark as the faceplate shows it or lit as its LED overlay shows it.
class LedPainter
{
public:
    static void paintUnlit (juce::Graphics& g, const PanelLayout::Lamp& lamp);
    static void paintLit (juce::Graphics& g, const PanelLayout::Lamp& lamp);

private:
    static juce::Path lensOf (const PanelLayout::Lamp& lamp);
};
