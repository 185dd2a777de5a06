#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

// The preset the musician last loaded, saved or reset to, and whether a sound parameter has moved
// since. It travels in the plug-in state, so every window, project reload and restart shows it.
// Factory presets are kept by name: a longer library later still finds the same preset.
// markEdited may run on any thread, the audio thread included; everything else never on that one.
class CurrentPreset
{
public:
    enum class Kind
    {
        defaults,
        factory,
        user
    };

    struct Snapshot
    {
        Kind kind = Kind::defaults;
        juce::String name;
        bool edited = false;
        // The preset's place in the factory list when it was chosen. Older builds knew presets by this
        // alone, so states still carry it; it names the preset only when a state gives no name.
        int factoryIndex = -1;
    };

    static constexpr const char* defaultName = "Default";
    static constexpr const char* stateTag = "PRESET";

    Snapshot get() const;

    // A preset has just been loaded or saved as it is: not edited.
    void set (Kind kind, const juce::String& name, int factoryIndex = -1);

    // Lock- and allocation-free.
    void markEdited() noexcept;

    // Changes whenever what get() returns changes, so a window can poll it.
    int getVersion() const noexcept { return version.load (std::memory_order_acquire); }

    // Adds the state element, and the factory index as older builds read it, to a state's root.
    void writeTo (juce::XmlElement& stateRoot) const;

    // What a restored state's root holds; takes both elements out of it.
    static Snapshot takeFromState (juce::XmlElement& stateRoot);

    // Takes a restored snapshot, its edited mark included.
    void restore (Snapshot snapshot);

private:
    mutable juce::CriticalSection lock; // never taken by the audio thread
    Snapshot current { Kind::defaults, defaultName, false, -1 };
    std::atomic<bool> edited { false };
    std::atomic<int> version { 0 };
};
