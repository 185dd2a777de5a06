#pragma once

#include "FaceplateRenderer.h"

// The decoded faceplate pictures, one set per process, reached through
// juce::SharedResourcePointer<FaceplateImageCache> by every processor and editor. Constructing it
// decodes nothing: the first editor that asks does, so host scans, the render tool and instances
// whose window never opens do not hold the pictures (about 84 MB). Message thread only.
class FaceplateImageCache
{
public:
    FaceplateImageCache() = default;

    // The pictures, decoded now if there is no composite yet. A load that gave no composite (the
    // base picture is missing) is tried again on the next call.
    const FaceplateRenderer& getImages();

    // Where the next load reads from; an empty file stands for the resources folder of the running binary.
    void setResourcesFolder (const juce::File& folder) { resourcesFolder = folder; }

    // The folder the pictures come from; editors read presets and the manual from the same place.
    juce::File getResourcesFolder() const;

    // Drops the pictures; the next getImages() decodes them again.
    void clear() { images = {}; }

    // How many times the pictures have been decoded in this cache's life.
    int getLoadCount() const noexcept { return loadCount; }

private:
    FaceplateRenderer images; // only its picture fields are used
    juce::File resourcesFolder;
    int loadCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceplateImageCache)
};
