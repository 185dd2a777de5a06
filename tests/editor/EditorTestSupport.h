#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace EditorTest
{
// The artwork the build drew; read only.
inline juce::File builtArtwork()
{
    return juce::File (PARLOTRON_ARTWORK_FOLDER);
}

// A folder in the temporary directory, removed with the object.
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("parlotron-editor-" + juce::String (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

// Records the areas a component asks to repaint, in its own coordinates.
struct RepaintRecorder : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        wholeComponent = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    void clear()
    {
        areas.clear();
        wholeComponent = false;
    }

    std::vector<juce::Rectangle<int>> areas;
    bool wholeComponent = false;
};

inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs ((int) p.getRed() - (int) q.getRed()) > tolerance || std::abs ((int) p.getGreen() - (int) q.getGreen()) > tolerance
                || std::abs ((int) p.getBlue() - (int) q.getBlue()) > tolerance)
                ++count;
        }
    return count;
}

inline int pixelsWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;
    return count;
}

inline bool isBlack (juce::Colour c)
{
    return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0;
}

// Runs the message loop until the condition holds or the time is up; posted steps run meanwhile.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Lets every step posted so far run.
inline void pumpPostedSteps()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// A processor and the process-wide picture cache pointed at an artwork folder (the built one unless
// a test says otherwise), with helpers to open editors as a host does.
class EditorFixture : public testing::Test
{
protected:
    EditorFixture() { useArtwork (builtArtwork()); }

    void useArtwork (const juce::File& folder)
    {
        cache->setResourcesFolder (folder);
        cache->clear();
    }

    std::unique_ptr<QZParlotronAudioProcessorEditor> openEditor (int width = 1152, int height = 648)
    {
        std::unique_ptr<QZParlotronAudioProcessorEditor> editor (
            dynamic_cast<QZParlotronAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        if (editor != nullptr)
        {
            editor->setVisible (true);
            editor->setSize (width, height);
        }
        return editor;
    }

    void setParameter (const juce::String& id, float normalised)
    {
        processor.getParameterTree().getParameter (id)->setValueNotifyingHost (normalised);
    }

    juce::SharedResourcePointer<FaceplateImageCache> cache;
    QZParlotronAudioProcessor processor;
};
} // namespace EditorTest
