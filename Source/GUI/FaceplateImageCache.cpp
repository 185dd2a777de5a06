/*
 * Decodes the faceplate pictures lazily on the first getImages call, from the folder that was set
 * or else the running binary's resources folder, and counts each decode.
 */
#include "FaceplateImageCache.h"
#include "ResourcesFolder.h"

const FaceplateRenderer& FaceplateImageCache::getImages()
{
    if (! images.hasComposite())
    {
        if (resourcesFolder == juce::File())
            images.load();
        else
            images.load (resourcesFolder);
        ++loadCount;
    }
    return images;
}

juce::File FaceplateImageCache::getResourcesFolder() const
{
    return resourcesFolder == juce::File() ? ResourcesFolder::locate() : resourcesFolder;
}
