/*
 * Tests the MIDI-learn overlay against the processor's own learn manager. The fixture prepares a
 * processor and computes each knob's rectangle at the design size. It builds overlays whose hit
 * test maps a point to a parameter id, and whose name lookup asks the processor's parameter tree.
 * receiveController drives the manager through an audio block and a timer tick until a controller
 * is captured. The tests check several things against that shared manager: the panel geometry at
 * several window sizes, the message and button for each learn state, when refresh takes effect,
 * how clicks map or are refused, how OK and Cancel end learning, and what gets painted.
 */
#include "GUI/FaceplateLayout.h"
#include "GUI/KnobLabelTable.h"
#include "GUI/FaceplateRenderer.h"
#include "GUI/MidiLearnOverlay.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The window size the overlay is laid out and clicked at in most tests; click positions from
// knobBounds are only valid at this size.
constexpr int designWidth = 1152;
constexpr int designHeight = 648;

class MidiLearnOverlayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);

        // The knobs as the editor lays them out at the design size (faceplate scale 0.6).
        constexpr float scale = designWidth / FaceplateLayout::width;
        // Rectangles are appended knobSrc first, then synthKnobSrc, and index k is later paired
        // with KnobLabelTable::rows[k], so the table's rows must follow the same order.
        for (size_t k = 0; k < FaceplateLayout::knobSrc.size(); ++k)
            knobBounds.push_back ((FaceplateLayout::knobSrc[k] * scale).toNearestInt());
        for (size_t k = 0; k < FaceplateLayout::synthKnobSrc.size(); ++k)
            knobBounds.push_back ((FaceplateLayout::synthKnobSrc[k] * scale).toNearestInt());
    }

    // The processor owns the manager, so its learn state and mappings carry over from one loop
    // iteration or case to the next within a test.
    MidiLearnManager& manager() { return processor.getMidiLearnManager(); }

    // With withNames false, the name lookup returns an empty string for every id, so a mapped
    // message starts with " is now mapped".
    std::unique_ptr<MidiLearnOverlay> makeOverlay (bool withNames = true)
    {
        // Returns the id of the first knob whose rectangle contains the point, or an empty string
        // when the point is beside every knob.
        auto controlAt = [this] (juce::Point<int> p)
        {
            for (size_t k = 0; k < knobBounds.size(); ++k)
                if (knobBounds[k].contains (p))
                    return juce::String (KnobLabelTable::rows[k].parameterId);
            return juce::String();
        };
        auto displayNameOf = [this, withNames] (const juce::String& id)
        {
            auto* parameter = processor.getParameterTree().getParameter (id);
            // An unknown id also yields an empty name rather than a null dereference.
            return parameter != nullptr && withNames ? parameter->getName (256) : juce::String();
        };

        auto overlay = std::make_unique<MidiLearnOverlay> (manager(), controlAt, displayNameOf);
        // Bounds match the design size so that points taken from knobBounds land where the overlay
        // expects them.
        overlay->setBounds (0, 0, designWidth, designHeight);
        return overlay;
    }

    // Starts learning and lets the manager take the controller, as a block and a timer tick would.
    void receiveController (int cc, int channel)
    {
        // Learning must be started before the block; otherwise a controller would be routed to a
        // mapping rather than captured.
        manager().startLearning();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // The manager sees MIDI only inside processBlock, and the captured controller becomes
        // visible as ControllerReceived only after the following timer tick.
        processor.processBlock (buffer, midi);
        manager().timerCallback();
        // ASSERT_EQ inside a helper returns only from the helper, so the calling test goes on
        // after a failure.
        ASSERT_EQ (manager().getLearnState(), MidiLearnManager::ControllerReceived);
    }

    // Finds a visible or hidden TextButton child by its caption; callers dereference the result
    // without a null check.
    static juce::TextButton* button (MidiLearnOverlay& overlay, const juce::String& text)
    {
        for (auto* child : overlay.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    // Builds a single left-button press with the overlay as both event and originating component,
    // then calls mouseDown directly, so no hit-testing or child routing takes part.
    static void click (MidiLearnOverlay& overlay, juce::Point<int> position)
    {
        const auto pos = position.toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                      juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                      juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                      &overlay, &overlay, now, pos, now, 1, false);
        overlay.mouseDown (event);
    }

    // On an unknown id the failure is recorded and (0, 0) is returned, so the test continues with
    // a point that is not on the knob.
    juce::Point<int> centreOfKnob (const char* id) const
    {
        for (size_t k = 0; k < knobBounds.size(); ++k)
            if (juce::String (KnobLabelTable::rows[k].parameterId) == id)
                return knobBounds[k].getCentre();
        ADD_FAILURE() << "no knob " << id;
        return {};
    }

    QZParlotronAudioProcessor processor;
    std::vector<juce::Rectangle<int>> knobBounds;
};
} // namespace

// Checks the layout at six window sizes, from 480 x 270 up to 1920 x 1200, including the non-16:9
// 1920 x 1200.
TEST_F (MidiLearnOverlayTest, PanelSitsBetweenTheKnobsAtEverySizeWithItsTextAndButtonInside)
{
    receiveController (7, 1);
    auto overlay = makeOverlay();

    for (const auto& size : { juce::Point<int> { 480, 270 }, juce::Point<int> { 800, 450 }, juce::Point<int> { 1152, 648 },
                              juce::Point<int> { 1600, 900 }, juce::Point<int> { 1920, 1080 }, juce::Point<int> { 1920, 1200 } })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        // geometryFor is static, so the layout is checked without resizing the component; the last
        // two checks then confirm the live overlay uses the same rectangles.
        const auto g = MidiLearnOverlay::geometryFor (size.x, size.y);
        const auto faceplate = FaceplateRenderer::faceplateBoundsFor ((float) size.x, (float) size.y);

        // No knob under the panel, so a click can reach every one of them.
        EXPECT_TRUE (faceplate.contains (g.panel.toFloat()));
        for (const auto& knob : FaceplateLayout::knobSrc)
            EXPECT_FALSE (g.panel.toFloat().intersects (FaceplateRenderer::mapToEditor (knob, faceplate)));
        for (const auto& knob : FaceplateLayout::synthKnobSrc)
            EXPECT_FALSE (g.panel.toFloat().intersects (FaceplateRenderer::mapToEditor (knob, faceplate)));

        // Text above the button, both inside the panel; legible from the smallest window up.
        EXPECT_TRUE (g.panel.contains (g.messageBox));
        EXPECT_TRUE (g.panel.contains (g.buttons));
        EXPECT_LE (g.messageBox.getBottom(), g.buttons.getY());
        EXPECT_GE (g.buttons.getHeight(), 14);
        EXPECT_GE (g.fontHeight, 9.0f);
        EXPECT_LE (g.fontHeight, 22.0f);
        // A message box at least two font heights tall holds two lines of text.
        EXPECT_GE ((float) g.messageBox.getHeight(), 2.0f * g.fontHeight) << "two lines fit";

        overlay->setSize (size.x, size.y);
        // OK and Cancel share one rectangle; the next test shows only one of them is visible in
        // any state.
        EXPECT_EQ (button (*overlay, "Cancel")->getBounds(), g.buttons);
        EXPECT_EQ (button (*overlay, "OK")->getBounds(), g.buttons);
    }
}

TEST_F (MidiLearnOverlayTest, MessageAndButtonFollowTheLearnState)
{
    struct Case
    {
        const char* state;
        std::function<void()> reach;
        bool withNames;
        const char* message;
        bool ok, cancel;
    };
    // The cases run in order on one manager, and "taken from another knob" relies on that. The
    // case before it mapped CC 7 on channel 1 to eqGain, so reassigning that controller to
    // colorMix names EQ Gain as the knob that lost it.
    const Case cases[] {
        { "idle", [this]
          { manager().cancelLearning(); },
          true, "", false, false },
        { "waiting for a controller", [this]
          { manager().startLearning(); },
          true, "Touch a MIDI control to begin", false, true },
        { "waiting for a control", [this]
          { receiveController (7, 1); },
          true, "Now touch a control in the plugin", false, true },
        { "mapped", [this]
          { receiveController (7, 1); manager().assignLearnedController ("eqGain"); },
          true,
          "EQ Gain is now mapped to CC 7  (Ch 1)", true, false },
        { "mapped on channel 16", [this]
          { receiveController (119, 16); manager().assignLearnedController ("spaceType"); },
          true,
          "Space Type is now mapped to CC 119  (Ch 16)", true, false },
        { "mapped, name unknown", [this]
          { receiveController (7, 1); manager().assignLearnedController ("eqGain"); },
          false,
          " is now mapped to CC 7  (Ch 1)", true, false },
        { "taken from another knob", [this]
          { receiveController (7, 1); manager().assignLearnedController ("colorMix"); },
          true,
          "Color Mix is now mapped to CC 7  (Ch 1); EQ Gain no longer follows it", true, false },
    };

    for (const auto& c : cases)
    {
        c.reach();
        // The overlay is made after the state is reached, so it reads that state when constructed;
        // no refresh is needed here.
        auto overlay = makeOverlay (c.withNames);
        EXPECT_EQ (overlay->getMessage(), juce::String (c.message)) << c.state;
        EXPECT_EQ (button (*overlay, "OK")->isVisible(), c.ok) << c.state;
        EXPECT_EQ (button (*overlay, "Cancel")->isVisible(), c.cancel) << c.state;
    }
}

TEST_F (MidiLearnOverlayTest, RefreshFollowsAStateChange)
{
    manager().startLearning();
    auto overlay = makeOverlay();
    EXPECT_TRUE (button (*overlay, "Cancel")->isVisible());

    receiveController (1, 3);
    manager().assignLearnedController ("pitch");
    EXPECT_TRUE (button (*overlay, "Cancel")->isVisible()); // nothing changes until the owner refreshes

    // refresh is what re-reads the manager's state and updates the message and button visibility.
    overlay->refresh();
    EXPECT_FALSE (button (*overlay, "Cancel")->isVisible());
    EXPECT_TRUE (button (*overlay, "OK")->isVisible());
    EXPECT_EQ (overlay->getMessage(), "Pitch is now mapped to CC 1  (Ch 3)");
}

TEST_F (MidiLearnOverlayTest, ClickOnAKnobWhileWaitingForAControlMapsIt)
{
    // Channel 2 checks that the mapping keeps the learned channel, not a default of 1.
    receiveController (7, 2);
    auto overlay = makeOverlay();

    click (*overlay, centreOfKnob ("eqMix"));

    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::Mapped);
    ASSERT_EQ (manager().getMappings().size(), 1u);
    EXPECT_EQ (manager().getMappings()[0], (MidiLearnManager::Mapping { 7, 2, "eqMix" }));
    EXPECT_TRUE (overlay->getMessage().startsWith ("EQ Mix is now mapped to CC 7"));
}

TEST_F (MidiLearnOverlayTest, ClicksThatPickNoKnobDoNothing)
{
    // The panel is taken at the design size, the same size both overlays are given below.
    const auto panel = MidiLearnOverlay::geometryFor (designWidth, designHeight).panel;
    struct Case
    {
        const char* what;
        bool controllerReceived;
        bool knobEverywhere; // so that only the overlay's own rules can refuse the click
        juce::Point<int> position;
    };
    const Case cases[] {
        { "a knob while waiting for a controller", false, false, centreOfKnob ("eqMix") },
        { "the panel's top-left pixel", true, true, panel.getTopLeft() },
        { "the panel's middle", true, true, panel.getCentre() },
        { "the panel's last pixel", true, true, panel.getBottomRight() - juce::Point<int> (1, 1) },
        { "beside every knob", true, false, { 5, designHeight - 5 } },
    };

    for (const auto& c : cases)
    {
        if (c.controllerReceived)
            receiveController (7, 1);
        else
            manager().startLearning();
        // The state before the click is what the click must leave unchanged; mappings stay empty
        // because no case maps anything.
        const auto stateBefore = manager().getLearnState();

        auto overlay = makeOverlay();
        // The name lookup is null; these clicks are expected not to map anything.
        MidiLearnOverlay everywhere (
            manager(), [] (juce::Point<int>)
            { return juce::String ("eqMix"); },
            nullptr);
        everywhere.setBounds (0, 0, designWidth, designHeight);
        click (c.knobEverywhere ? everywhere : *overlay, c.position);

        EXPECT_EQ (manager().getLearnState(), stateBefore) << c.what;
        EXPECT_TRUE (manager().getMappings().empty()) << c.what;
    }

    // Just below the panel the same click maps.
    receiveController (7, 1);
    MidiLearnOverlay everywhere (
        manager(), [] (juce::Point<int>)
        { return juce::String ("eqMix"); },
        nullptr);
    everywhere.setBounds (0, 0, designWidth, designHeight);
    // getBottomLeft is one row below the panel, so the point is outside it and the click is
    // accepted.
    click (everywhere, panel.getBottomLeft());
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::Mapped);
}

TEST_F (MidiLearnOverlayTest, OkAndCancelEndLearning)
{
    struct Case
    {
        const char* state;
        std::function<void()> reach;
        const char* buttonText;
    };
    const Case cases[] {
        { "waiting for a controller", [this]
          { manager().startLearning(); },
          "Cancel" },
        { "waiting for a control", [this]
          { receiveController (9, 1); },
          "Cancel" },
        { "mapped", [this]
          { receiveController (9, 1); manager().assignLearnedController ("formant"); },
          "OK" },
    };

    for (const auto& c : cases)
    {
        c.reach();
        const auto mappingsBefore = manager().getMappings();
        auto overlay = makeOverlay();

        // The callback is installed after the state is reached, so only the notification caused by
        // the button press is counted.
        int stateChanges = 0;
        manager().onStateChanged = [&]
        { ++stateChanges; };
        button (*overlay, c.buttonText)->triggerClick();
        // Runs the message loop briefly so that any notification posted asynchronously by the
        // click is delivered before counting.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        manager().onStateChanged = nullptr;

        EXPECT_EQ (manager().getLearnState(), MidiLearnManager::Idle) << c.state;
        EXPECT_EQ (stateChanges, 1) << c.state;
        // Ending learning neither adds nor removes mappings: Cancel keeps the old list, and OK
        // keeps the one just assigned.
        EXPECT_EQ (manager().getMappings(), mappingsBefore) << c.state;
    }
}

TEST_F (MidiLearnOverlayTest, PaintsVeilPanelAndMessage)
{
    const auto g = MidiLearnOverlay::geometryFor (designWidth, designHeight);
    // Counts bright pixels inside the message box only, as a measure of whether message text was
    // painted.
    auto countWhitePixels = [&g] (const juce::Image& image)
    {
        int white = 0;
        for (int y = g.messageBox.getY(); y < g.messageBox.getBottom(); ++y)
            for (int x = g.messageBox.getX(); x < g.messageBox.getRight(); ++x)
                white += image.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
        return white;
    };

    receiveController (7, 1);
    auto overlay = makeOverlay();
    const auto image = overlay->createComponentSnapshot (overlay->getLocalBounds());

    // A corner pixel that is outside the panel and every knob shows only the veil: black at an
    // alpha of about 0xb8.
    const auto veil = image.getPixelAt (5, designHeight - 5);
    EXPECT_NEAR (veil.getAlpha(), 0xb8, 1);
    EXPECT_EQ (veil.getRed(), 0);
    // A point 12 pixels inside the panel's left edge, at its vertical centre, must be the panel's
    // exact opaque fill colour.
    EXPECT_EQ (image.getPixelAt (g.panel.getX() + 12, g.panel.getCentreY()).getARGB(), 0xff1c1c1cu);
    EXPECT_GT (countWhitePixels (image), 100);

    // When idle the message is empty, so after a refresh no text is painted in the message box.
    manager().cancelLearning();
    overlay->refresh();
    EXPECT_EQ (countWhitePixels (overlay->createComponentSnapshot (overlay->getLocalBounds())), 0);
}
