#include "GUI/FaceplateLayout.h"
#include "GUI/KnobLabelTable.h"
#include "GUI/MidiLearnOverlay.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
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
        for (size_t k = 0; k < FaceplateLayout::knobSrc.size(); ++k)
            knobBounds.push_back ((FaceplateLayout::knobSrc[k] * scale).toNearestInt());
        for (size_t k = 0; k < FaceplateLayout::synthKnobSrc.size(); ++k)
            knobBounds.push_back ((FaceplateLayout::synthKnobSrc[k] * scale).toNearestInt());
    }

    MidiLearnManager& manager() { return processor.getMidiLearnManager(); }

    std::unique_ptr<MidiLearnOverlay> makeOverlay (bool withNames = true)
    {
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
            return parameter != nullptr && withNames ? parameter->getName (256) : juce::String();
        };

        auto overlay = std::make_unique<MidiLearnOverlay> (manager(), controlAt, displayNameOf);
        overlay->setBounds (0, 0, designWidth, designHeight);
        return overlay;
    }

    // Starts learning and lets the manager take the controller, as a block and a timer tick would.
    void receiveController (int cc, int channel)
    {
        manager().startLearning();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processor.processBlock (buffer, midi);
        manager().timerCallback();
        ASSERT_EQ (manager().getLearnState(), MidiLearnManager::ControllerReceived);
    }

    static juce::TextButton* button (MidiLearnOverlay& overlay, const juce::String& text)
    {
        for (auto* child : overlay.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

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

TEST_F (MidiLearnOverlayTest, PanelGeometryFollowsTheEditorSize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> panel, buttons, messageBox;
        float fontHeight;
    };
    const Case cases[] {
        { 1152, 648, { 259, 38, 633, 120 }, { 520, 114, 110, 30 }, { 283, 54, 585, 44 }, 19.2f },   // height raised to 120
        { 1920, 1080, { 640, 64, 640, 194 }, { 905, 214, 110, 30 }, { 664, 80, 592, 118 }, 22.0f }, // width and font limited
        { 480, 270, { 60, 16, 360, 120 }, { 185, 92, 110, 30 }, { 84, 32, 312, 44 }, 19.2f },       // width raised from 264
        { 800, 450, { 180, 27, 440, 120 }, { 345, 103, 110, 30 }, { 204, 43, 392, 44 }, 19.2f },
        { 1600, 900, { 480, 54, 640, 162 }, { 745, 172, 110, 30 }, { 504, 70, 592, 86 }, 22.0f },
        { 1920, 1200, { 640, 72, 640, 200 }, { 905, 228, 110, 30 }, { 664, 88, 592, 124 }, 22.0f }, // height limited
    };

    receiveController (7, 1);
    auto overlay = makeOverlay();

    for (const auto& c : cases)
    {
        const auto g = MidiLearnOverlay::geometryFor (c.w, c.h);
        EXPECT_EQ (g.panel.toString(), c.panel.toString()) << c.w << " x " << c.h;
        EXPECT_EQ (g.buttons.toString(), c.buttons.toString()) << c.w << " x " << c.h;
        EXPECT_EQ (g.messageBox.toString(), c.messageBox.toString()) << c.w << " x " << c.h;
        EXPECT_NEAR (g.fontHeight, c.fontHeight, 1.0e-4f) << c.w << " x " << c.h;

        overlay->setSize (c.w, c.h);
        EXPECT_EQ (button (*overlay, "Cancel")->getBounds().toString(), c.buttons.toString());
        EXPECT_EQ (button (*overlay, "OK")->getBounds().toString(), c.buttons.toString());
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

    overlay->refresh();
    EXPECT_FALSE (button (*overlay, "Cancel")->isVisible());
    EXPECT_TRUE (button (*overlay, "OK")->isVisible());
    EXPECT_EQ (overlay->getMessage(), "Pitch is now mapped to CC 1  (Ch 3)");
}

TEST_F (MidiLearnOverlayTest, ClickOnAKnobWhileWaitingForAControlMapsIt)
{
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
        const auto stateBefore = manager().getLearnState();

        auto overlay = makeOverlay();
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

        int stateChanges = 0;
        manager().onStateChanged = [&]
        { ++stateChanges; };
        button (*overlay, c.buttonText)->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        manager().onStateChanged = nullptr;

        EXPECT_EQ (manager().getLearnState(), MidiLearnManager::Idle) << c.state;
        EXPECT_EQ (stateChanges, 1) << c.state;
        EXPECT_EQ (manager().getMappings(), mappingsBefore) << c.state;
    }
}

TEST_F (MidiLearnOverlayTest, PaintsVeilPanelAndMessage)
{
    const auto g = MidiLearnOverlay::geometryFor (designWidth, designHeight);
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

    const auto veil = image.getPixelAt (5, designHeight - 5);
    EXPECT_NEAR (veil.getAlpha(), 0xb8, 1);
    EXPECT_EQ (veil.getRed(), 0);
    EXPECT_EQ (image.getPixelAt (g.panel.getX() + 12, g.panel.getCentreY()).getARGB(), 0xff1c1c1cu);
    EXPECT_GT (countWhitePixels (image), 100);

    manager().cancelLearning();
    overlay->refresh();
    EXPECT_EQ (countWhitePixels (overlay->createComponentSnapshot (overlay->getLocalBounds())), 0);
}
