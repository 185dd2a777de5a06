/*
 * Checks through the raw VST3 interfaces that every table row with choices is a list parameter
 * whose step count and per-step strings match the row. It also checks that rows without choices
 * are not lists. Vst3Module opens the built bundle. Vst3Controller makes the component and edit
 * controller from its factory, initialises them and connects them both ways. The test then reads
 * each ParameterInfo keyed by title. Teardown runs in reverse: the points are disconnected and
 * released, each object is terminated and released, and then the module unloads.
 */
#include "ParameterTable.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A VST3 host learns a parameter's entries from its info: a parameter marked as a list is offered as a
// menu of its steps, each step's text read with getParamStringByValue. JUCE's own host reads neither,
// so the built module is driven through its raw interfaces, component and controller connected.
using expected::ParameterRow;
using expected::parameterTable;

namespace
{
namespace Vst = Steinberg::Vst;

// Returns null both for a null object and for a failed queryInterface, so callers test one
// pointer. A successful query hands back a counted reference that the caller releases.
template <typename Interface>
Interface* query (Steinberg::FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == Steinberg::kResultOk
               ? static_cast<Interface*> (result)
               : nullptr;
}

// The plug-in's component and edit controller, created, initialised and connected as a host does.
class Vst3Controller
{
public:
    explicit Vst3Controller (Steinberg::IPluginFactory& factory)
    {
        // Classes are picked by category string: the audio effect class becomes the component and
        // the controller class becomes the edit controller.
        for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory.getClassInfo (i, &info) != Steinberg::kResultOk)
                continue;
            const juce::String category (info.category);
            void* created = nullptr;
            if (category == kVstAudioEffectClass && factory.createInstance (info.cid, Vst::IComponent::iid, &created) == Steinberg::kResultOk)
                component = static_cast<Vst::IComponent*> (created);
            else if (category == kVstComponentControllerClass && factory.createInstance (info.cid, Vst::IEditController::iid, &created) == Steinberg::kResultOk)
                controller = static_cast<Vst::IEditController*> (created);
        }
        // Both objects are initialised with a null host context. Any failure returns with
        // connected still false, so get() yields null.
        if (component == nullptr || controller == nullptr || component->initialize (nullptr) != Steinberg::kResultOk
            || controller->initialize (nullptr) != Steinberg::kResultOk)
            return;

        componentPoint = query<Vst::IConnectionPoint> (component);
        controllerPoint = query<Vst::IConnectionPoint> (controller);
        // The link is made in both directions so messages can flow either way. connected is true
        // only when both connect calls succeed.
        if (componentPoint != nullptr && controllerPoint != nullptr)
            connected = componentPoint->connect (controllerPoint) == Steinberg::kResultOk
                        && controllerPoint->connect (componentPoint) == Steinberg::kResultOk;
    }

    // Order matters: disconnect while both points are alive, release the points, then terminate
    // each object before its final release.
    ~Vst3Controller()
    {
        if (connected)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // Null unless both objects were initialised and connected, which the test asserts before using
    // it.
    Vst::IEditController* get() const { return connected ? controller : nullptr; }

private:
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool connected = false;
};

// String128 holds UTF-16 code units. The text is read up to its terminator.
juce::String toString (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

TEST (Vst3ParameterList, EveryChoiceIsAListOfItsEntriesAndNothingElseIs)
{
    Vst3Module module (juce::File (PARLOTRON_VST3_BUNDLE));
    ASSERT_NE (module.getFactory(), nullptr) << "cannot open " << PARLOTRON_VST3_BUNDLE;
    // ParameterInfo is read from the controller alone, but the component must exist and be
    // connected, as in a real host.
    Vst3Controller controller (*module.getFactory());
    ASSERT_NE (controller.get(), nullptr) << "cannot create and connect the component and its controller";

    // Parameters are matched to rows by display title, not by id. A repeated title keeps the later
    // parameter's info.
    std::map<juce::String, Vst::ParameterInfo> infoByTitle;
    for (Steinberg::int32 i = 0; i < controller.get()->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.get()->getParameterInfo (i, info) == Steinberg::kResultOk)
            infoByTitle[toString (info.title)] = info;
    }

    int lists = 0;
    for (const auto& row : parameterTable)
    {
        const auto found = infoByTitle.find (row.name);
        if (found == infoByTitle.end())
        {
            ADD_FAILURE() << "no parameter titled " << row.name;
            continue;
        }
        const auto& info = found->second;
        const bool isList = (info.flags & Vst::ParameterInfo::kIsList) != 0;
        lists += isList ? 1 : 0;
        // A row without choices must not be a list, and nothing else is checked for it.
        if (row.numChoices == 0)
        {
            EXPECT_FALSE (isList) << row.name;
            continue;
        }

        EXPECT_TRUE (isList) << row.name;
        // N entries span N - 1 steps, so three choices give stepCount 2. ASSERT ends the test on a
        // mismatch, before the loop below could index past the choices.
        ASSERT_EQ (info.stepCount, row.numChoices - 1) << row.name;
        // The table stores all entries of a row in one string separated by '|', with no quote
        // characters.
        const auto choices = juce::StringArray::fromTokens (row.choices, "|", "");
        for (int step = 0; step <= info.stepCount; ++step)
        {
            Vst::String128 text {};
            // Step s is sent as normalized value s / stepCount. With stepCount 2 that is 0, 0.5
            // and 1, and each must render as entry s.
            ASSERT_EQ (controller.get()->getParamStringByValue (info.id, (Vst::ParamValue) step / info.stepCount, text), Steinberg::kResultOk);
            EXPECT_EQ (toString (text), choices[step]) << row.name << " step " << step;
        }
    }
    // The number of list parameters found is recorded as a test property in the gtest output.
    RecordProperty ("listParameters", lists);
}
} // namespace
