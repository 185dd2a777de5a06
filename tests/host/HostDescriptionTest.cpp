/*
 * Checks the built plug-in from a host's side. One suite opens both the VST3 and LV2 builds
 * through PluginLoader and reads each choice parameter's entry text. The other tests read the LV2
 * bundle's Turtle directly with lilv. Expected choice rows come from the parameter table, filtered
 * to those with entries, and each row gives its labels as one '|' separated string. The lilv
 * fixtures share one Lv2Bundle per suite, built in SetUpTestSuite and released in
 * TearDownTestSuite, and each test first asserts that the plug-in was found. The manifest test
 * builds its own world and loads only the bundle, so it sees only what the manifest states.
 */
#include "ParameterTable.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

// The lilv that JUCE's LV2 host is built on, compiled into this executable: it reads the bundle's
// Turtle the way LV2 hosts do.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>

using expected::ParameterRow;
using expected::parameterTable;

namespace expected
{
// Lets gtest name a row by its name in failure output instead of dumping its bytes; it sits in the
// row's namespace so argument-dependent lookup finds it.
static void PrintTo (const ParameterRow& row, std::ostream* os)
{
    *os << row.name;
}
} // namespace expected

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Keeps table order, so both the loop below and the generated LV2 cases follow the table.
std::vector<ParameterRow> choiceRows()
{
    std::vector<ParameterRow> rows;
    std::copy_if (parameterTable.begin(), parameterTable.end(), std::back_inserter (rows),
                  [] (const ParameterRow& row)
                  { return row.numChoices > 0; });
    return rows;
}

// No quote characters are given, so "A|B|C" always splits into three entries at indices 0, 1 and
// 2.
juce::StringArray choicesOf (const ParameterRow& row)
{
    return juce::StringArray::fromTokens (row.choices, "|", "");
}

// gtest needs generated names to be unique identifiers, so each row's id must meet that rule.
std::string testNameFor (const testing::TestParamInfo<ParameterRow>& caseInfo)
{
    return caseInfo.param.id;
}

// Hosts build a choice parameter's menu from the text the format gives for each entry's value.
class HostedChoiceLabels : public testing::TestWithParam<const char*>
{
protected:
    // One loader serves every format case; it is created before the first test and destroyed after
    // the last.
    static void SetUpTestSuite() { loader = std::make_unique<PluginLoader>(); }
    static void TearDownTestSuite() { loader.reset(); }

    static inline std::unique_ptr<PluginLoader> loader;
};

TEST_P (HostedChoiceLabels, EveryEntryReadsItsOwnTextAtItsIndex)
{
    juce::String error;
    // GetParam is the format name, "VST3" or "LV2".
    auto instance = loader->open (GetParam(), sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    for (const auto& row : choiceRows())
    {
        // Parameters are matched by their display name, read up to 256 characters, against the
        // table's name.
        const auto& hosted = instance->getParameters();
        const auto found = std::find_if (hosted.begin(), hosted.end(), [&] (auto* p)
                                         { return p->getName (256) == row.name; });
        if (found == hosted.end())
        {
            ADD_FAILURE() << "no parameter named " << row.name;
            continue;
        }
        const auto* parameter = *found;
        const auto choices = choicesOf (row);
        for (int index = 0; index < choices.size(); ++index)
        {
            // Entries are spread evenly over [0, 1]; with three entries, index 1 maps to 0.5 and
            // index 2 maps to 1.0.
            const auto normalised = (float) index / (float) (choices.size() - 1);
            EXPECT_EQ (parameter->getText (normalised, 256), choices[index]) << row.name << " entry " << index;
        }
    }
}

// The suffix is the format string itself, so a case reads as .../VST3 or .../LV2.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedChoiceLabels, testing::Values ("VST3", "LV2"),
                          [] (const testing::TestParamInfo<const char*>& caseInfo)
                          { return std::string (caseInfo.param); });

// These deleters let unique_ptr release lilv objects with the matching lilv free call.
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
struct NodesDeleter
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};
struct WorldDeleter
{
    void operator() (LilvWorld* world) const { lilv_world_free (world); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

// The built LV2 bundle alone, read with lilv.
class Lv2Bundle
{
public:
    Lv2Bundle()
    {
        // lilv takes a bundle as a directory URI, hence the trailing slash.
        const auto folder = juce::File (PARLOTRON_LV2_BUNDLE).getFullPathName() + "/";
        Node bundle { lilv_new_file_uri (world.get(), nullptr, folder.toRawUTF8()) };
        lilv_world_load_bundle (world.get(), bundle.get());
        Node uri { lilv_new_uri (world.get(), PARLOTRON_LV2_URI) };
        // The plug-in pointer is owned by the world and stays valid only while the world does.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());
        if (plugin != nullptr)
            lilv_world_load_resource (world.get(), uri.get()); // the description files the manifest points to
    }

    const LilvPlugin* getPlugin() const { return plugin; }
    LilvWorld* getWorld() const { return world.get(); }

    Node uri (const char* text) const { return Node { lilv_new_uri (world.get(), text) }; }

    // Returns a copy of the first object of (subject, predicate, any), or null when there is none;
    // the temporary predicate node is freed at the end of the full expression.
    Node get (const LilvNode* subject, const char* predicate) const
    {
        return Node { lilv_world_get (world.get(), subject, uri (predicate).get(), nullptr) };
    }

    // Returns every object of (subject, predicate), as a collection the caller owns.
    Nodes find (const LilvNode* subject, const char* predicate) const
    {
        return Nodes { lilv_world_find_nodes (world.get(), subject, uri (predicate).get(), nullptr) };
    }

    // The plug-in's host-writable parameter labelled name, or null.
    Node findParameter (const char* name) const
    {
        // Each patch:writable object of the plug-in counts as a parameter, and its rdfs:label is
        // compared with the name.
        const auto parameters = find (lilv_plugin_get_uri (plugin), LV2_PATCH__writable);
        LILV_FOREACH (nodes, i, parameters.get())
        {
            const auto* parameter = lilv_nodes_get (parameters.get(), i);
            const auto label = get (parameter, LILV_NS_RDFS "label");
            if (label != nullptr && juce::String::fromUTF8 (lilv_node_as_string (label.get())) == name)
                return Node { lilv_node_duplicate (parameter) };
        }
        return {};
    }

private:
    // The world is declared before plugin, so it exists before the constructor looks the plug-in
    // up.
    std::unique_ptr<LilvWorld, WorldDeleter> world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
};

class Lv2Description : public testing::Test
{
protected:
    static void SetUpTestSuite() { bundle = std::make_unique<Lv2Bundle>(); }
    static void TearDownTestSuite() { bundle.reset(); }

    // Stops each test when the URI was not in the bundle, so the test body can rely on getPlugin.
    void SetUp() override { ASSERT_NE (bundle->getPlugin(), nullptr) << "no " << PARLOTRON_LV2_URI << " in " << PARLOTRON_LV2_BUNDLE; }

    static inline std::unique_ptr<Lv2Bundle> bundle;
};

class Lv2ChoiceScalePoints : public Lv2Description, public testing::WithParamInterface<ParameterRow>
{
};

// A choice's range is its index range, so each entry's label must sit at the entry's index.
TEST_P (Lv2ChoiceScalePoints, EachEntryLabelsItsIndex)
{
    const auto& row = GetParam();
    const auto parameter = bundle->findParameter (row.name);
    ASSERT_NE (parameter, nullptr) << row.name;

    // A missing property reads as NaN, which compares unequal to everything, so the range checks
    // fail instead of passing silently.
    auto readNumber = [&] (const char* predicate)
    {
        const auto node = bundle->get (parameter.get(), predicate);
        return node != nullptr ? lilv_node_as_float (node.get()) : std::numeric_limits<float>::quiet_NaN();
    };
    EXPECT_EQ (readNumber (LV2_CORE__minimum), row.start);
    EXPECT_EQ (readNumber (LV2_CORE__maximum), row.end);

    // Labels are the key, so repeated labels collapse into one entry; the size check then catches
    // duplicates as well as extra or missing points.
    std::map<juce::String, float> valueOfLabel;
    const auto points = bundle->find (parameter.get(), LV2_CORE__scalePoint);
    LILV_FOREACH (nodes, i, points.get())
    {
        const auto* point = lilv_nodes_get (points.get(), i);
        const auto label = bundle->get (point, LILV_NS_RDFS "label");
        const auto value = bundle->get (point, LILV_NS_RDF "value");
        // Stops this row at the first incomplete point, because its value could not be compared.
        ASSERT_TRUE (label != nullptr && value != nullptr) << row.name;
        valueOfLabel[juce::String::fromUTF8 (lilv_node_as_string (label.get()))] = lilv_node_as_float (value.get());
    }

    const auto choices = choicesOf (row);
    EXPECT_EQ ((int) valueOfLabel.size(), choices.size()) << row.name;
    for (int index = 0; index < choices.size(); ++index)
    {
        const auto point = valueOfLabel.find (choices[index]);
        if (point == valueOfLabel.end())
            ADD_FAILURE() << row.name << ": no scale point labelled " << choices[index];
        else
            EXPECT_EQ (point->second, row.start + (float) index) << row.name << " " << choices[index];
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundle, Lv2ChoiceScalePoints, testing::ValuesIn (choiceRows()), testNameFor);

// An unnamed preset is a blank menu entry in the host that does nothing.
TEST_F (Lv2Description, ListsNoPresetWithoutAName)
{
    const auto presetType = bundle->uri (LV2_PRESETS__Preset);
    const Nodes presets { lilv_plugin_get_related (bundle->getPlugin(), presetType.get()) };
    LILV_FOREACH (nodes, i, presets.get())
    {
        const auto* preset = lilv_nodes_get (presets.get(), i);
        // Loads the files that describe this preset, so that its label can be read.
        lilv_world_load_resource (bundle->getWorld(), preset);
        const auto label = bundle->get (preset, LILV_NS_RDFS "label");
        // An empty label fails as well as a missing one.
        EXPECT_TRUE (label != nullptr && *lilv_node_as_string (label.get()) != '\0')
            << "preset " << lilv_node_as_uri (preset) << " has no name";
    }
}

// Hosts read a plug-in's version from the bundle's manifest alone, before they load its description.
TEST (Lv2Manifest, GivesThePluginsVersion)
{
    // This world never calls lilv_world_load_resource, so a version given only in the description
    // file counts as missing.
    const std::unique_ptr<LilvWorld, WorldDeleter> world { lilv_world_new() };
    const auto folder = juce::File (PARLOTRON_LV2_BUNDLE).getFullPathName() + "/";
    const Node bundle { lilv_new_file_uri (world.get(), nullptr, folder.toRawUTF8()) };
    lilv_world_load_bundle (world.get(), bundle.get());
    const Node plugin { lilv_new_uri (world.get(), PARLOTRON_LV2_URI) };

    const std::pair<const char*, int> versionParts[] { { LV2_CORE__minorVersion, PARLOTRON_VERSION_MINOR },
                                                       { LV2_CORE__microVersion, PARLOTRON_VERSION_MICRO } };
    for (const auto& [predicate, expected] : versionParts)
    {
        const Node property { lilv_new_uri (world.get(), predicate) };
        const Node value { lilv_world_get (world.get(), plugin.get(), property.get(), nullptr) };
        ASSERT_NE (value, nullptr) << predicate << " is not in the manifest";
        EXPECT_EQ (lilv_node_as_int (value.get()), expected) << predicate;
    }
}

TEST_F (Lv2Description, GivesTheMaintainerAMailtoAddress)
{
    const Node email { lilv_plugin_get_author_email (bundle->getPlugin()) };
    ASSERT_NE (email, nullptr);
    // The address must be a URI node, not a literal string.
    ASSERT_TRUE (lilv_node_is_uri (email.get()));
    EXPECT_STREQ (lilv_node_as_uri (email.get()), "mailto:" PARLOTRON_COMPANY_EMAIL);
}
} // namespace
