#pragma once

#include <juce_core/juce_core.h>

class QZParlotronAudioProcessor;

// Factory and user presets: files of parameter values written into the processor's parameter tree.
// All operations run on the message thread.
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

    // The bundle's Contents/Resources, else Resources beside the binary, else the binary's own folder.
    static juce::File resourcesFolderFor (const juce::File& executable);

    // The rule above for the running plug-in binary (the .so inside a bundle, or the program itself).
    static juce::File locateResourcesFolder();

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

    // Applies a preset element: root attributes first, then "PARAM" children; does not check the root tag.
    void loadPresetFromXml (std::unique_ptr<juce::XmlElement> xml);

    void loadDefaultPreset();

    // Returns false, changing nothing, when the index or the file is not usable.
    bool loadFactoryPreset (int index);

    // The ring "Default", 0, 1, ... last, "Default": next wraps round, previous stops at "Default".
    void loadNextPreset();
    void loadPreviousPreset();

    // Loads a ".parl" file from anywhere; false, changing nothing, when it is not a readable preset.
    bool loadUserPreset (const juce::File& file);

    // Saves the current state to chosen (extension made ".parl"); an existing file is replaced only
    // after the new text is completely written. False, changing nothing, on failure.
    bool saveUserPreset (const juce::File& chosen);

    // The current state as a preset element: the parameter tree with its "PARAM" children in parameter order.
    std::unique_ptr<juce::XmlElement> createPresetXml() const;

    // A preset file's root element, or nothing when the file is missing, unparsable or foreign.
    std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file) const;

    const juce::String& getPresetName() const noexcept { return presetName; }
    void setPresetName (const juce::String& name) { presetName = name; }
    int getPresetIndex() const noexcept { return presetIndex; }
    void setPresetIndex (int index) noexcept { presetIndex = index; }
    const juce::Array<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }
    const juce::File& getUserPresetFolder() const noexcept { return userPresetFolder; }
    void setUserPresetFolder (const juce::File& folder) { userPresetFolder = folder; }

private:
    void setParameter (const juce::String& id, double rawValue);
    void setCurrentPresetIndex (float index);

    QZParlotronAudioProcessor& processor;
    const juce::File resourcesOverride;
    juce::String presetName { defaultPresetName };
    int presetIndex = -1;
    juce::File userPresetFolder;
    juce::Array<FactoryPreset> factoryPresets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
