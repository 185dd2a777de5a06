#pragma once

#include <juce_core/juce_core.h>

class QZParlotronAudioProcessor;

// Factory and user presets: files of parameter values written into the processor's parameter tree,
// and the name of the preset shown, which the processor keeps in its state. Message thread only.
class PresetManager
{
public:
    struct FactoryPreset
    {
        juce::String name;     // file name without extension, as the preset list shows it
        juce::String fileName; // file name with extension, to find the file again
    };

    // Where presets are found. An empty file stands for the usual place: the resources folder of
    // the running binary and "QZ Parlotron Presets" in the user's documents.
    struct Folders
    {
        juce::File resources;
        juce::File userPresets;
    };

    static constexpr const char* presetExtension = ".parl";
    static constexpr const char* factoryFolderName = "Presets";
    static constexpr const char* userFolderName = "QZ Parlotron Presets";
    static constexpr const char* defaultPresetName = "Default";

    explicit PresetManager (QZParlotronAudioProcessor& processor);
    PresetManager (QZParlotronAudioProcessor& processor, Folders folders);

    static juce::File defaultUserPresetFolder();

    // Creates the user folder if it is missing (failure ignored). Called just before a chooser
    // opens, not on construction: hosts and the LV2 build step create editors that never save.
    void prepareUserPresetFolder();

    // The *.parl files directly in folder, sorted by full path ignoring case.
    static juce::Array<FactoryPreset> scanFactoryFolder (const juce::File& folder);

    // The file a save to chosen writes: its name ending in ".parl" (any case), else with that extension.
    static juce::File withPresetExtension (const juce::File& chosen);

    // Resolved anew on every call, so a bundle that moves is still found.
    juce::File getResourcesFolder() const;
    juce::File getFactoryFolder() const { return getResourcesFolder().getChildFile (factoryFolderName); }

    // Applies a preset element over the defaults: root attributes first, then "PARAM" children. Sets
    // only the sound; does not check the root tag, nor name the preset.
    void loadPresetFromXml (std::unique_ptr<juce::XmlElement> xml);

    // Every sound parameter to its default, named "Default". The live switch stays.
    void loadDefaultPreset();

    // Each changes nothing and says why when the preset cannot be used.
    juce::Result loadFactoryPreset (int index);
    juce::Result loadUserPreset (const juce::File& file);

    // One ring, "Default", the factory list, "Default", in both directions, from the preset shown
    // (a user preset, or a factory name the library no longer has, counts as "Default").
    juce::Result loadNextPreset();
    juce::Result loadPreviousPreset();

    // Saves the current sound to chosen (".parl" appended unless it ends so); an existing file is
    // replaced only after the new text is completely written. Changes nothing and says why on failure.
    juce::Result saveUserPreset (const juce::File& chosen);

    // The current sound as a preset element: "PARAM" children in parameter order; no performance
    // settings, no MIDI mappings (they belong to the player's controller, not to a sound).
    std::unique_ptr<juce::XmlElement> createPresetXml() const;

    // A preset file's root element; nothing, with the reason, when it is missing, unreadable, too
    // large, malformed or foreign.
    std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file, juce::String& whyNot) const;

    // The preset shown: its name, and the name with a trailing " *" once a sound parameter moved.
    juce::String getPresetName() const;
    juce::String getDisplayName() const;
    // Its place in the factory list, or -1.
    int getPresetIndex() const;

    const juce::Array<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }
    const juce::File& getUserPresetFolder() const noexcept { return userPresetFolder; }
    void setUserPresetFolder (const juce::File& folder) { userPresetFolder = folder; }

private:
    void setParameter (const juce::String& id, double rawValue);
    juce::Result loadAt (int position);

    QZParlotronAudioProcessor& processor;
    const juce::File resourcesOverride;
    juce::File userPresetFolder;
    juce::Array<FactoryPreset> factoryPresets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
