#include "PresetManager.h"
#include "PluginProcessor.h"
#include "ResourcesFolder.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
constexpr int writeBufferBytes = 16384;

// The longest file name Linux file systems take, in bytes.
constexpr int maxFileNameBytes = 255;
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
    return resourcesOverride == juce::File() ? ResourcesFolder::locate() : resourcesOverride;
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
        setParameter (id, value);

    processor.updateParameters();
}

void PresetManager::loadDefaultPreset()
{
    // A preset that gives nothing: every parameter takes its default.
    loadPresetFromXml (std::make_unique<juce::XmlElement> (processor.getParameterTree().state.getType()));
    processor.getCurrentPreset().set (CurrentPreset::Kind::defaults, {});
}

std::unique_ptr<juce::XmlElement> PresetManager::readPresetFile (const juce::File& file, juce::String& whyNot) const
{
    const auto quoted = "\"" + file.getFileName() + "\"";
    if (! file.existsAsFile())
    {
        whyNot = quoted + " does not exist.";
        return {};
    }

    // A file past the parser's limit is refused by its size, before any of it is read.
    if (file.getSize() > (juce::int64) UntrustedXml::maxBytes)
    {
        whyNot = quoted + " is not a preset. " + UntrustedXml::tooLargeReason();
        return {};
    }

    juce::MemoryBlock text;
    if (! file.loadFileAsData (text))
    {
        whyNot = quoted + " cannot be read.";
        return {};
    }

    auto parsed = UntrustedXml::parse (static_cast<const char*> (text.getData()), text.getSize());
    if (parsed.xml == nullptr)
    {
        whyNot = quoted + " is not a preset. " + parsed.error;
        return {};
    }
    if (! parsed.xml->getTagName().equalsIgnoreCase (processor.getParameterTree().state.getType().toString()))
    {
        whyNot = quoted + " is not a preset of this plug-in.";
        return {};
    }
    return std::move (parsed.xml);
}

juce::Result PresetManager::loadFactoryPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, factoryPresets.size()))
        return juce::Result::fail ("There is no factory preset number " + juce::String (index + 1) + ".");

    const auto preset = factoryPresets.getReference (index);
    juce::String whyNot;
    auto xml = readPresetFile (getFactoryFolder().getChildFile (preset.fileName), whyNot);
    if (xml == nullptr)
        return juce::Result::fail (whyNot);

    loadPresetFromXml (std::move (xml));
    processor.getCurrentPreset().set (CurrentPreset::Kind::factory, preset.name, index);
    return juce::Result::ok();
}

juce::Result PresetManager::loadAt (int position)
{
    if (position < 0)
    {
        loadDefaultPreset();
        return juce::Result::ok();
    }
    return loadFactoryPreset (position);
}

juce::Result PresetManager::loadNextPreset()
{
    const auto position = getPresetIndex();
    return loadAt (position + 1 < factoryPresets.size() ? position + 1 : -1);
}

juce::Result PresetManager::loadPreviousPreset()
{
    const auto position = getPresetIndex();
    return loadAt (position < 0 ? factoryPresets.size() - 1 : position - 1);
}

juce::Result PresetManager::loadUserPreset (const juce::File& file)
{
    if (file == juce::File() || ! file.getFileName().endsWithIgnoreCase (presetExtension))
        return juce::Result::fail ("\"" + file.getFileName() + "\" is not a preset: presets are " + presetExtension + " files.");

    juce::String whyNot;
    auto xml = readPresetFile (file, whyNot);
    if (xml == nullptr)
        return juce::Result::fail (whyNot);

    loadPresetFromXml (std::move (xml));
    userPresetFolder = file.getParentDirectory();
    processor.getCurrentPreset().set (CurrentPreset::Kind::user, file.getFileNameWithoutExtension());
    return juce::Result::ok();
}

juce::String PresetManager::getPresetName() const
{
    const auto current = processor.getCurrentPreset().get();
    if (current.kind == CurrentPreset::Kind::factory && current.name.isEmpty())
        return juce::isPositiveAndBelow (current.factoryIndex, factoryPresets.size())
                   ? factoryPresets.getReference (current.factoryIndex).name
                   : juce::String (defaultPresetName);
    return current.name;
}

juce::String PresetManager::getDisplayName() const
{
    return getPresetName() + (processor.getCurrentPreset().get().edited ? " *" : "");
}

int PresetManager::getPresetIndex() const
{
    const auto current = processor.getCurrentPreset().get();
    if (current.kind != CurrentPreset::Kind::factory)
        return -1;
    if (current.name.isEmpty())
        return juce::isPositiveAndBelow (current.factoryIndex, factoryPresets.size()) ? current.factoryIndex : -1;

    for (int i = 0; i < factoryPresets.size(); ++i)
        if (factoryPresets.getReference (i).name == current.name)
            return i;
    return -1;
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml() const
{
    auto& tree = processor.getParameterTree();
    auto xml = processor.createParameterXml();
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

juce::Result PresetManager::saveUserPreset (const juce::File& chosen)
{
    if (chosen == juce::File())
        return juce::Result::fail ("No file was chosen.");

    const auto target = withPresetExtension (chosen);
    const auto quoted = "\"" + target.getFileName() + "\"";
    if ((int) target.getFileName().getNumBytesAsUTF8() > maxFileNameBytes)
        return juce::Result::fail ("The name is too long: with " + juce::String (presetExtension) + " a file name may have at most "
                                   + juce::String (maxFileNameBytes) + " bytes.");
    if (target.isDirectory())
        return juce::Result::fail (quoted + " is a folder.");

    const auto xml = createPresetXml();
    if (xml == nullptr)
        return juce::Result::fail ("The current sound could not be written as a preset.");

    juce::MemoryOutputStream text;
    xml->writeTo (text);

    // The old file stays until the new text is completely on disk; the temporary goes in every case.
    // Its name is short, so that any name the file system takes for the preset can be saved.
    const auto folder = target.getParentDirectory();
    const juce::TemporaryFile temporary (target, folder.getNonexistentChildFile (".parlotron-save", ".tmp", false));
    {
        juce::FileOutputStream out (temporary.getFile(), writeBufferBytes);
        if (! out.openedOk())
            return juce::Result::fail ("The folder \"" + folder.getFullPathName() + "\" cannot be written to ("
                                       + out.getStatus().getErrorMessage() + ").");

        const bool written = out.write (text.getData(), text.getDataSize());
        out.flush();
        if (! written || out.getStatus().failed())
            return juce::Result::fail (quoted + " could not be written completely; the disk may be full.");
    }

    // A short write (a full disk, a size limit) is not reported as an error by the stream.
    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return juce::Result::fail (quoted + " could not be written completely; the disk may be full.");
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (quoted + " could not be replaced.");

    userPresetFolder = folder;
    processor.getCurrentPreset().set (CurrentPreset::Kind::user, target.getFileNameWithoutExtension());
    return juce::Result::ok();
}
