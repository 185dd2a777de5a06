#include "PresetManager.h"
#include "UntrustedXml.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
const juce::String presetIndexID { "currentPresetIndex" };

constexpr int writeBufferBytes = 16384;
} // namespace

PresetManager::PresetManager (QZParlotronAudioProcessor& p)
    : PresetManager (p, Folders {})
{
}

PresetManager::PresetManager (QZParlotronAudioProcessor& p, Folders folders)
    : processor (p)
    , resourcesOverride (folders.resources)
    , userPresetFolder (folders.userPresets == juce::File() ? defaultUserPresetFolder() : folders.userPresets)
{
    factoryPresets = scanFactoryFolder (getFactoryFolder());
}

void PresetManager::prepareUserPresetFolder()
{
    // Without the folder the choosers simply open elsewhere.
    userPresetFolder.createDirectory();
}

#include <juce_audio_processors/juce_audio_processors.h>

juce::File PresetManager::resourcesFolderFor (const juce::File& executable)
{
    const auto executableFolder = executable.getParentDirectory();
    const auto contentsFolder = executableFolder.getParentDirectory();

    for (const auto& candidate : { contentsFolder.getChildFile ("Resources"), executableFolder.getChildFile ("Resources") })
        if (candidate.isDirectory())
            return candidate;

    return executableFolder;
}

juce::File PresetManager::locateResourcesFolder()
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    const auto wrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const bool isProgram = wrapper == Wrapper::wrapperType_Standalone || wrapper == Wrapper::wrapperType_Undefined;

    // Inside a plug-in JUCE finds the shared object itself. A program may have been started through a
    // link in bin or by a bare name on PATH, which only /proc/self/exe resolves to the real file.
    return resourcesFolderFor (juce::File::getSpecialLocation (isProgram ? juce::File::hostApplicationPath
                                                                         : juce::File::currentExecutableFile));
}

juce::File PresetManager::defaultUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (userFolderName);
}

juce::Array<PresetManager::FactoryPreset> PresetManager::scanFactoryFolder (const juce::File& folder)
{
    juce::Array<FactoryPreset> presets;
    if (! folder.isDirectory())
        return presets;

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
                   const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
                   return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName(); });

    for (const auto& file : files)
        presets.add ({ file.getFileNameWithoutExtension(), file.getFileName() });
    return presets;
}

juce::File PresetManager::withPresetExtension (const juce::File& chosen)
{
    // Appended, never substituted: a dot belongs to the name ("Mr. Bass", "Lead 2.2").
    if (chosen.getFileName().endsWithIgnoreCase (presetExtension))
        return chosen;
    return chosen.getSiblingFile (chosen.getFileName() + presetExtension);
}

juce::File PresetManager::getResourcesFolder() const
{
    return resourcesOverride == juce::File() ? locateResourcesFolder() : resourcesOverride;
}

void PresetManager::setParameter (const juce::String& id, double rawValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);

    // "nan" and "inf" read as numbers but would poison the DSP: such a value changes nothing. The
    // performance settings belong to the player, not to the sound: no preset, nor Reset, moves them.
    if (parameter == nullptr || ! std::isfinite (rawValue) || Parameters::isPerformanceSetting (id))
        return;

    // Clamped here as the parameter would, so that narrowing to float stays in range.
    const auto& range = parameter->getNormalisableRange();
    const auto value = (float) juce::jlimit ((double) range.start, (double) range.end, rawValue);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void PresetManager::setCurrentPresetIndex (float index)
{
    if (auto* parameter = processor.getParameterTree().getParameter (presetIndexID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (index));
}

void PresetManager::loadPresetFromXml (std::unique_ptr<juce::XmlElement> xml)
{
    if (xml == nullptr)
        return;

    // A preset is heard over the defaults, not over whatever the last one set: every parameter the file
    // does not give (or gives as no finite number) takes its default. Each is set once, to its final value.
    std::map<juce::String, double> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getDefaultValue());

    auto take = [&values] (const juce::String& id, const juce::String& text)
    {
        const auto value = text.getDoubleValue();
        if (auto found = values.find (id); found != values.end() && std::isfinite (value))
            found->second = value;
    };
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        take (xml->getAttributeName (i), xml->getAttributeValue (i));
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        take (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    for (const auto& [id, value] : values)
        if (id != presetIndexID)
            setParameter (id, value);

    processor.updateParameters();
}

void PresetManager::loadDefaultPreset()
{
    auto& tree = processor.getParameterTree();
    juce::ValueTree defaults (tree.state.getType());

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            defaults.setProperty (ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);

    for (int i = 0; i < defaults.getNumProperties(); ++i)
    {
        const auto id = defaults.getPropertyName (i);
        setParameter (id.toString(), (double) defaults.getProperty (id));
    }

    setCurrentPresetIndex (-1.0f);
    processor.updateParameters();
    presetName = defaultPresetName;
    presetIndex = -1;
}

std::unique_ptr<juce::XmlElement> PresetManager::readPresetFile (const juce::File& file) const
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock text;
    if (! file.loadFileAsData (text))
        return {};

    auto xml = UntrustedXml::parse (static_cast<const char*> (text.getData()), text.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.getParameterTree().state.getType().toString()))
        return {};
    return xml;
}

bool PresetManager::loadFactoryPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, factoryPresets.size()))
        return false;

    const auto preset = factoryPresets.getReference (index);
    auto xml = readPresetFile (getFactoryFolder().getChildFile (preset.fileName));
    if (xml == nullptr)
        return false;

    loadPresetFromXml (std::move (xml));
    presetName = preset.name;
    presetIndex = index;
    setCurrentPresetIndex ((float) index);
    return true;
}

void PresetManager::loadNextPreset()
{
    if (presetIndex == -1)
    {
        if (! factoryPresets.isEmpty())
            loadFactoryPreset (0);
    }
    else if (presetIndex < factoryPresets.size() - 1)
    {
        loadFactoryPreset (presetIndex + 1);
    }
    else
    {
        loadDefaultPreset();
    }
}

void PresetManager::loadPreviousPreset()
{
    if (presetIndex <= 0)
        loadDefaultPreset();
    else
        loadFactoryPreset (presetIndex - 1);
}

bool PresetManager::loadUserPreset (const juce::File& file)
{
    if (file == juce::File() || ! file.getFileName().endsWithIgnoreCase (presetExtension))
        return false;

    auto xml = readPresetFile (file);
    if (xml == nullptr)
        return false;

    loadPresetFromXml (std::move (xml));
    presetName = file.getFileNameWithoutExtension();
    presetIndex = -1;
    userPresetFolder = file.getParentDirectory();
    setCurrentPresetIndex (-1.0f);
    return true;
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml() const
{
    auto& tree = processor.getParameterTree();
    auto xml = tree.copyState().createXml();
    if (xml == nullptr)
        return {};

    for (auto* element = xml->getFirstChildElement(); element != nullptr;)
    {
        auto* next = element->getNextElement();
        if (element->hasTagName ("PARAM") && Parameters::isPerformanceSetting (element->getStringAttribute ("id")))
            xml->removeChildElement (element, true);
        element = next;
    }

    // The tree keeps its "PARAM" children in ID order; a preset lists them in parameter order,
    // followed by any other child as it was.
    struct ParameterOrder
    {
        juce::AudioProcessorValueTreeState& tree;

        int rank (const juce::XmlElement* element) const
        {
            if (element->hasTagName ("PARAM"))
                if (auto* parameter = tree.getParameter (element->getStringAttribute ("id")))
                    return parameter->getParameterIndex();
            return std::numeric_limits<int>::max();
        }

        int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const
        {
            const auto ra = rank (a), rb = rank (b);
            return ra < rb ? -1 : (rb < ra ? 1 : 0);
        }
    };
    ParameterOrder order { tree };
    xml->sortChildElements (order, true);
    return xml;
}

bool PresetManager::saveUserPreset (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto target = withPresetExtension (chosen);
    const auto xml = createPresetXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo (text);

    // The old file stays until the new text is completely on disk; the temporary goes in every case.
    const juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile(), writeBufferBytes);
        if (! out.openedOk())
            return false;

        const bool written = out.write (text.getData(), text.getDataSize());
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a size limit) is not reported as an error by the stream.
    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize() || ! temporary.overwriteTargetFileWithTemporary())
        return false;

    presetName = target.getFileNameWithoutExtension();
    presetIndex = -1;
    userPresetFolder = target.getParentDirectory();
    return true;
}
