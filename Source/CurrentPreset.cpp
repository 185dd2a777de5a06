#include "CurrentPreset.h"

namespace
{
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
    snapshot.edited = edited.load (std::memory_order_acquire);
    return snapshot;
}

void CurrentPreset::set (Kind kind, const juce::String& name)
{
    restore ({ kind, kind == Kind::defaults ? juce::String (defaultName) : name, false, -1 });
}

void CurrentPreset::markEdited() noexcept
{
    if (! edited.exchange (true, std::memory_order_acq_rel))
        version.fetch_add (1, std::memory_order_acq_rel);
}

void CurrentPreset::restore (Snapshot newValue)
{
    {
        const juce::ScopedLock scope (lock);
        current = std::move (newValue);
        edited.store (current.edited, std::memory_order_release);
    }
    version.fetch_add (1, std::memory_order_acq_rel);
}

void CurrentPreset::writeTo (juce::XmlElement& stateRoot) const
{
    const auto snapshot = get();
    auto* element = stateRoot.createNewChildElement (stateTag);
    element->setAttribute ("kind", kindName (snapshot.kind));
    element->setAttribute ("name", snapshot.name);
    element->setAttribute ("edited", snapshot.edited ? 1 : 0);
}

CurrentPreset::Snapshot CurrentPreset::fromState (const juce::XmlElement& stateRoot, int legacyFactoryIndex)
{
    const auto* element = stateRoot.getChildByName (stateTag);
    if (element == nullptr)
    {
        // Older states: the factory index alone, resolved against the library by whoever shows it.
        if (legacyFactoryIndex >= 0)
            return { Kind::factory, {}, false, legacyFactoryIndex };
        return { Kind::defaults, defaultName, false, -1 };
    }

    const auto kindText = element->getStringAttribute ("kind");
    const auto name = element->getStringAttribute ("name").trim();
    auto kind = kindText == kindName (Kind::factory) ? Kind::factory
                : kindText == kindName (Kind::user)  ? Kind::user
                                                     : Kind::defaults;

    // A named preset without a name cannot be shown: the sound stays, the name falls back.
    if (name.isEmpty())
        kind = Kind::defaults;
    return { kind, kind == Kind::defaults ? juce::String (defaultName) : name, element->getBoolAttribute ("edited"), -1 };
}
