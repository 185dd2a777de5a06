#include "FaceplateImageCache.h"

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
