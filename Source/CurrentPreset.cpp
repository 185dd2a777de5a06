/*
 * Holds the current preset's kind, name and factory index under a critical section, while the
 * edited flag lives in an atomic so that markEdited can set it without the lock. Every set,
 * restore and first markEdited raises the version counter, which lets pollers notice changes.
 * writeTo adds a PARAM element with the factory index and a PRESET element. takeFromState strips
 * both from a restored root and rebuilds a Snapshot, falling back to the defaults kind when the
 * kind or the name is unusable.
 */
#include "CurrentPreset.h"

#include <cmath>

namespace
{
// Older builds kept the preset as this parameter; states keep the element for them.
const char* const legacyIndexID = "currentPresetIndex";

// writeTo and the parsing in takeFromState both use this, so each kind round-trips through the
// same text.
const char* kindName (CurrentPreset::Kind kind)
{
    switch (kind)
    {
        case CurrentPreset::Kind::factory: return "factory";
        case CurrentPreset::Kind::user: return "user";
        case CurrentPreset::Kind::defaults: break;
    }
    return "default";
}
} // namespace

CurrentPreset::Snapshot CurrentPreset::get() const
{
    const juce::ScopedLock scope (lock);
    auto snapshot = current;
    // markEdited only touches the atomic, so current.edited can be stale, and the atomic takes
    // precedence.
    snapshot.edited = edited.load (std::memory_order_acquire);
    return snapshot;
}

void CurrentPreset::set (Kind kind, const juce::String& name, int factoryIndex)
{
    restore ({ kind, kind == Kind::defaults ? juce::String (defaultName) : name, false, kind == Kind::factory ? factoryIndex : -1 });
}

void CurrentPreset::markEdited() noexcept
{
    // The exchange lets only the change from false to true raise the version; repeated marks leave
    // it unchanged.
    if (! edited.exchange (true, std::memory_order_acq_rel))
        version.fetch_add (1, std::memory_order_acq_rel);
}

void CurrentPreset::restore (Snapshot newValue)
{
    {
        const juce::ScopedLock scope (lock);
        current = std::move (newValue);
        // This is stored before the lock is released, so a get never pairs the new preset with the
        // previous edited mark.
        edited.store (current.edited, std::memory_order_release);
    }
    version.fetch_add (1, std::memory_order_acq_rel);
}

void CurrentPreset::writeTo (juce::XmlElement& stateRoot) const
{
    const auto snapshot = get();

    auto* index = stateRoot.createNewChildElement ("PARAM");
    index->setAttribute ("id", legacyIndexID);
    // set and takeFromState give -1 here for every kind except factory.
    index->setAttribute ("value", snapshot.factoryIndex);

    auto* element = stateRoot.createNewChildElement (stateTag);
    element->setAttribute ("kind", kindName (snapshot.kind));
    element->setAttribute ("name", snapshot.name);
    element->setAttribute ("edited", snapshot.edited ? 1 : 0);
}

CurrentPreset::Snapshot CurrentPreset::takeFromState (juce::XmlElement& stateRoot)
{
    auto factoryIndex = -1;
    for (auto* element = stateRoot.getFirstChildElement(); element != nullptr;)
    {
        // The next element is taken before removal, because removeChildElement with true deletes
        // the element.
        auto* next = element->getNextElement();
        if (element->hasTagName ("PARAM") && element->getStringAttribute ("id") == legacyIndexID)
        {
            const auto value = element->getDoubleAttribute ("value", -1.0);
            // NaN, infinities, negatives and values of 1e6 or more become -1, 3.4 becomes 3 and
            // 2.5 rounds to 3; if several such PARAMs exist, the last one wins and all are
            // removed.
            factoryIndex = std::isfinite (value) && value >= 0.0 && value < 1.0e6 ? (int) std::lround (value) : -1;
            stateRoot.removeChildElement (element, true);
        }
        element = next;
    }

    const auto* element = stateRoot.getChildByName (stateTag);
    if (element == nullptr)
    {
        // Older states: the factory index alone, resolved against the library by whoever shows it.
        if (factoryIndex >= 0)
            return { Kind::factory, {}, false, factoryIndex };
        return { Kind::defaults, defaultName, false, -1 };
    }

    // The attributes are read before the loop below deletes the element this pointer refers to.
    const auto kindText = element->getStringAttribute ("kind");
    const auto name = element->getStringAttribute ("name").trim();
    const auto edited = element->getBoolAttribute ("edited");
    while (auto* old = stateRoot.getChildByName (stateTag))
        stateRoot.removeChildElement (old, true);

    // Unrecognised kind text, a missing attribute included, reads as defaults.
    auto kind = kindText == kindName (Kind::factory) ? Kind::factory
                : kindText == kindName (Kind::user)  ? Kind::user
                                                     : Kind::defaults;

    // A named preset without a name cannot be shown: the sound stays, the name falls back.
    if (name.isEmpty())
        kind = Kind::defaults;
    return { kind, kind == Kind::defaults ? juce::String (defaultName) : name, edited, kind == Kind::factory ? factoryIndex : -1 };
}
