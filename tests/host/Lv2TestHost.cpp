/*
 * Provides a small in-process LV2 host for tests. Impl loads the built bundle with lilv,
 * instantiates the plug-in with URID map/unmap, buf-size and options features, and connects every
 * port to buffers it owns. Each run forges the queued patch:Get, patch:Set and MIDI into the input
 * atom sequence, resets the output sequence's capacity, runs the instance, and then records the
 * float value of every patch:Set the plug-in emitted, keyed by parameter id. setParameter,
 * requestAllParameters and sendMidi only queue messages, which reach the plug-in on the next run.
 * takeReportedValues hands over and clears what was collected, and saveState and restoreState
 * round-trip the state through Turtle text using the same map and features.
 */
#include "Lv2TestHost.h"

#include <lilv/lilv.h>
// Silences -Wparentheses from the atom headers under GCC-like compilers.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses")
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
// Sets the size of each atom port buffer; both the forge's write limit and the output capacity
// given to the plug-in come from it.
constexpr size_t atomBufferBytes = 64 * 1024;
// A parameter's URI is the plug-in URI, then ':', then the id; setParameter adds this prefix and
// readOutputSequence strips it off again.
const juce::String parameterPrefix = juce::String (PARLOTRON_LV2_URI) + ":";

struct MidiEvent
{
    int sampleOffset;
    std::vector<juce::uint8> bytes;
};
} // namespace

struct Lv2TestHost::Impl
{
    Impl (double sampleRate, int maxBlock)
        : maxBlockSize (maxBlock)
    {
        // mapData is a member initialised before this body runs, so the forge can already look up
        // its atom type URIDs.
        lv2_atom_forge_init (&forge, &mapData);

        const auto folder = juce::File (PARLOTRON_LV2_BUNDLE).getFullPathName() + "/";
        auto* bundle = lilv_new_file_uri (world, nullptr, folder.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        auto* uri = lilv_new_uri (world, PARLOTRON_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        // On failure, error is set and instance stays null; the destructor handles that, and
        // callers must check getError before calling run.
        if (plugin == nullptr)
        {
            error = "no " PARLOTRON_LV2_URI " in " PARLOTRON_LV2_BUNDLE;
            return;
        }

        // features ends with a null entry, as the LV2 feature list requires.
        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
        {
            error = "the plug-in refused to instantiate";
            return;
        }
        // Ports are connected before activation, so every buffer is in place for the first run.
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Impl()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        // The world goes last because plugin belongs to it.
        lilv_world_free (world);
    }

    // Audio ports each get their own maxBlockSize buffer, atom ports share one input and one
    // output buffer, and every other port is treated as a control port set to its default, or 0
    // when it has none.
    void connectPorts()
    {
        auto isA = [this] (const LilvPort* port, const char* type)
        {
            auto* node = lilv_new_uri (world, type);
            const bool result = lilv_port_is_a (plugin, port, node);
            lilv_node_free (node);
            return result;
        };

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once before connecting, so the control addresses given to the plug-in never move;
        // audio buffers survive growth of their outer vector because moving a std::vector keeps
        // its storage.
        controls.assign (numPorts, 0.0f);
        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = isA (port, LV2_CORE__InputPort);
            if (isA (port, LV2_CORE__AudioPort))
            {
                auto& buffers = isInput ? audioInputs : audioOutputs;
                buffers.emplace_back ((size_t) maxBlockSize, 0.0f);
                lilv_instance_connect_port (instance, index, buffers.back().data());
            }
            else if (isA (port, LV2_ATOM__AtomPort))
            {
                lilv_instance_connect_port (instance, index, isInput ? atomInput.data() : atomOutput.data());
            }
            else
            {
                LilvNode* defaultValue = nullptr;
                // Only the default is asked for; the returned node belongs to the caller and is
                // freed below.
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
        }
    }

    // URIDs start at 1, leaving 0 free as LV2's "no URID". The first new URI gets 1, the next 2,
    // and mapping a URI again returns its existing id.
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> hold (uridLock);
        const auto [entry, added] = urids.emplace (uri, (LV2_URID) uris.size() + 1);
        if (added)
            uris.emplace_back (uri);
        return entry->second;
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> hold (uridLock);
        // urid 0 and ids never handed out give null.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    // Rebuilds the input every block: first a Get if one was requested, then every queued Set in
    // order, then the MIDI. The clears at the end deliver each queued message exactly once.
    void writeInputSequence()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomInput.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        // A unit of 0 means frame-time stamps.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (getRequested)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            // A Get with no property asks for every parameter.
            lv2_atom_forge_object (&forge, &object, 0, patchGet);
            lv2_atom_forge_pop (&forge, &object);
        }

        for (const auto& [property, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        // MIDI is sorted so that frame times never decrease after the time-0 messages; the stable
        // sort keeps events on the same sample in the order they were sent.
        std::stable_sort (pendingMidi.begin(), pendingMidi.end(), [] (const MidiEvent& a, const MidiEvent& b)
                          { return a.sampleOffset < b.sampleOffset; });
        for (const auto& event : pendingMidi)
        {
            lv2_atom_forge_frame_time (&forge, event.sampleOffset);
            lv2_atom_forge_atom (&forge, (uint32_t) event.bytes.size(), midiEvent);
            lv2_atom_forge_write (&forge, event.bytes.data(), (uint32_t) event.bytes.size());
        }

        lv2_atom_forge_pop (&forge, &sequence);
        getRequested = false;
        pendingSets.clear();
        pendingMidi.clear();
    }

    // Walks the plug-in's output events and skips everything except patch:Set objects whose
    // property is a URID and whose value is a float. A later Set for the same id overwrites the
    // earlier one until takeReportedValues empties the map.
    void readOutputSequence()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOutput.data());
        for (auto* event = lv2_atom_sequence_begin (&sequence->body);
             ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            if (event->body.type != atomObject && event->body.type != atomBlank)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || property->type != atomUrid || value->type != atomFloat)
                continue;

            // For example, "<plugin URI>:<id>" is stored under "<id>", and properties outside the
            // plug-in's prefix are ignored.
            const auto name = juce::String::fromUTF8 (unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body));
            if (name.startsWith (parameterPrefix))
                reported[name.substring (parameterPrefix.length())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }

    const int maxBlockSize;
    juce::String error;

    std::mutex uridLock;
    std::deque<std::string> uris; // stable addresses: unmap hands them out
    std::unordered_map<std::string, LV2_URID> urids;

    // The capture-less lambdas convert to the plain function pointers LV2 expects, and recover the
    // Impl from the handle.
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle self, const char* uri)
                           { return static_cast<Impl*> (self)->map (uri); } };
    LV2_URID_Unmap unmapData { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid)
                               { return static_cast<Impl*> (self)->unmap (urid); } };

    // These initialisers call map, so they must stay below uridLock, uris and urids, which are
    // constructed in declaration order.
    const LV2_URID atomInt = map (LV2_ATOM__Int), atomFloat = map (LV2_ATOM__Float), atomUrid = map (LV2_ATOM__URID);
    const LV2_URID atomObject = map (LV2_ATOM__Object), atomBlank = map (LV2_ATOM__Blank), atomChunk = map (LV2_ATOM__Chunk);
    const LV2_URID patchGet = map (LV2_PATCH__Get), patchSet = map (LV2_PATCH__Set);
    const LV2_URID patchProperty = map (LV2_PATCH__property), patchValue = map (LV2_PATCH__value);
    const LV2_URID midiEvent = map (LV2_MIDI__MidiEvent);

    // Both the minimum and the maximum block length point at this one value, and the zeroed last
    // option ends the list.
    const int32_t blockLengthOption = maxBlockSize;
    const LV2_Options_Option options[3] {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &blockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // LV2_Feature holds a non-const data pointer, hence the cast.
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* const features[5] { &mapFeature, &unmapFeature, &boundedFeature, &optionsFeature, nullptr };

    LilvWorld* const world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    LV2_Atom_Forge forge {};

    std::vector<std::vector<float>> audioInputs, audioOutputs;
    std::vector<float> controls;
    // Storing the buffers as uint64_t keeps them 8-byte aligned, as atoms need; 64 KiB gives 8192
    // elements.
    std::vector<uint64_t> atomInput = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));
    std::vector<uint64_t> atomOutput = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));

    bool getRequested = false;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
    std::vector<MidiEvent> pendingMidi;
    // Holds the latest value reported for each parameter id since the last takeReportedValues.
    std::map<juce::String, float> reported;
};

// Failures are reported through getError rather than by throwing.
Lv2TestHost::Lv2TestHost (double sampleRate, int maxBlockSize)
    : impl (std::make_unique<Impl> (sampleRate, maxBlockSize))
{
}

Lv2TestHost::~Lv2TestHost() = default;

juce::String Lv2TestHost::getError() const
{
    return impl->error;
}

int Lv2TestHost::getNumOutputChannels() const
{
    return (int) impl->audioOutputs.size();
}

void Lv2TestHost::setParameter (const juce::String& id, float value)
{
    // Queued only: the plug-in sees the value on the next run.
    impl->pendingSets.emplace_back (impl->map ((parameterPrefix + id).toRawUTF8()), value);
}

void Lv2TestHost::requestAllParameters()
{
    impl->getRequested = true;
}

void Lv2TestHost::sendMidi (const juce::MidiMessage& message, int sampleOffset)
{
    const auto* data = message.getRawData();
    // The raw bytes are copied, and sampleOffset is taken relative to the next run's block.
    impl->pendingMidi.push_back ({ sampleOffset, std::vector<juce::uint8> (data, data + message.getRawDataSize()) });
}

void Lv2TestHost::run (const juce::AudioBuffer<float>& input, int start, int numSamples, juce::AudioBuffer<float>& output)
{
    jassert (impl->error.isEmpty() && numSamples <= impl->maxBlockSize);

    // Any plug-in input without a matching source channel is zeroed, and extra source channels are
    // ignored.
    for (size_t c = 0; c < impl->audioInputs.size(); ++c)
    {
        auto& channel = impl->audioInputs[c];
        std::fill (channel.begin(), channel.end(), 0.0f);
        if ((int) c < input.getNumChannels())
            std::copy_n (input.getReadPointer ((int) c, start), numSamples, channel.begin());
    }

    impl->writeInputSequence();
    auto* outputSequence = reinterpret_cast<LV2_Atom_Sequence*> (impl->atomOutput.data());
    // By LV2 convention the host marks the output sequence as a Chunk whose size is the free
    // capacity; this must be redone every block, because the plug-in overwrites the header with
    // what it wrote.
    outputSequence->atom.type = impl->atomChunk;
    outputSequence->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    lilv_instance_run (impl->instance, (uint32_t) numSamples);

    impl->readOutputSequence();
    // Copies only the channels both sides have.
    for (int c = 0; c < juce::jmin (output.getNumChannels(), getNumOutputChannels()); ++c)
        output.copyFrom (c, 0, impl->audioOutputs[(size_t) c].data(), numSamples);
}

juce::AudioBuffer<float> Lv2TestHost::render (const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi)
{
    const int numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output (getNumOutputChannels(), numSamples);
    juce::AudioBuffer<float> block (getNumOutputChannels(), impl->maxBlockSize);
    // For example, 1000 samples with a block size of 512 run as 512 and then 488, and a MIDI event
    // at 700 is sent to the second block at offset 188.
    for (int start = 0; start < numSamples; start += impl->maxBlockSize)
    {
        const int n = juce::jmin (impl->maxBlockSize, numSamples - start);
        for (const auto metadata : midi)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
                sendMidi (metadata.getMessage(), metadata.samplePosition - start);
        run (input, start, n, block);
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

std::map<juce::String, float> Lv2TestHost::takeReportedValues()
{
    // Leaves the map empty, so the next call returns only what arrived after this one.
    return std::exchange (impl->reported, {});
}

std::string Lv2TestHost::saveState()
{
    // No port-value callback or directories are passed, so the saved state holds only what the
    // plug-in's own state interface stores.
    auto* state = lilv_state_new_from_instance (impl->plugin, impl->instance, &impl->mapData, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                impl->features);
    if (state == nullptr)
        return {};
    // The subject URI only names the state in the Turtle; the string is freed with lilv_free.
    auto* text = lilv_state_to_string (impl->world, &impl->mapData, &impl->unmapData, state, "urn:parlotron:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2TestHost::restoreState (const std::string& turtle)
{
    // Returns false only when the text does not parse into a state; the outcome of the restore
    // itself is not checked.
    auto* state = lilv_state_new_from_string (impl->world, &impl->mapData, turtle.c_str());
    if (state == nullptr)
        return false;
    lilv_state_restore (state, impl->instance, nullptr, nullptr, 0, impl->features);
    lilv_state_free (state);
    return true;
}
