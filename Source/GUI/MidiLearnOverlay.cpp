/*
 * Lays a dark veil over the editor with a panel that carries guidance text and one button, and
 * turns a click outside the panel into an assignment while the manager waits for a plugin control.
 * geometryFor derives every rectangle from the window size through the faceplate mapping, and
 * paint, resized and mouseDown each recompute it, so no layout is stored. The visible button and
 * the message are read from the manager only when laid out or painted, so refresh must follow
 * every change of the manager's state.
 */
#include "MidiLearnOverlay.h"
#include "FaceplateRenderer.h"

#include <cmath>

MidiLearnOverlay::MidiLearnOverlay (MidiLearnManager& learnManager, ControlAt controlAtPoint, DisplayNameOf displayNameOfParameter)
    : manager (learnManager)
    , controlAt (std::move (controlAtPoint))
    , displayNameOf (std::move (displayNameOfParameter))
{
    // Both buttons get the same colours and the same action; refresh alone decides which one
    // shows.
    for (auto* button : { &okButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Both end learning; the owner removes the overlay when the manager reports Idle.
        button->onClick = [this]
        { manager.cancelLearning(); };
        addChildComponent (*button);
    }

    setWantsKeyboardFocus (true);
    refresh();
}

MidiLearnOverlay::Geometry MidiLearnOverlay::geometryFor (int width, int height)
{
    // Over the speaker grille, between the mouth and the effect panels, where no knob is: every knob
    // stays in reach of the learning click at every window size.
    const auto faceplate = FaceplateRenderer::faceplateBoundsFor ((float) width, (float) height);
    const auto panel = FaceplateRenderer::roundToEven (FaceplateRenderer::mapToEditor (panelSrc, faceplate));

    // Margin and button size follow the panel height: a 150 px panel gives margin 12, button
    // height 30 and width 108; the floors of 4 and 14 keep them usable in a tiny window.
    const int margin = juce::jmax (4, juce::roundToInt (0.08 * panel.getHeight()));
    const int buttonHeight = juce::jmax (14, juce::roundToInt (0.2 * panel.getHeight()));
    const int buttonWidth = juce::roundToInt (3.6 * buttonHeight);

    Geometry g;
    g.panel = panel;
    // The button is centred horizontally, one margin above the panel's bottom.
    g.buttons = { panel.getCentreX() - buttonWidth / 2, panel.getBottom() - margin - buttonHeight, buttonWidth, buttonHeight };
    // The message is indented by twice the margin at the sides and ends half a margin above the
    // button.
    g.messageBox = juce::Rectangle<int>::leftTopRightBottom (panel.getX() + 2 * margin, panel.getY() + margin, panel.getRight() - 2 * margin,
                                                             g.buttons.getY() - margin / 2);
    // 15% of the panel height, clamped to 9..22: a 150 px panel gives 22.5, which becomes 22.
    g.fontHeight = juce::jlimit (9.0f, 22.0f, 0.15f * (float) panel.getHeight());
    return g;
}

void MidiLearnOverlay::refresh()
{
    const int state = manager.getLearnState();
    okButton.setVisible (state == MidiLearnManager::Mapped);
    // In any other state, Idle included, neither button shows.
    cancelButton.setVisible (state == MidiLearnManager::WaitingForController || state == MidiLearnManager::ControllerReceived);
    // Called directly so that the button is placed even when the size has not changed.
    resized();
    repaint();
}

juce::String MidiLearnOverlay::getMessage() const
{
    switch (manager.getLearnState())
    {
        case MidiLearnManager::WaitingForController: return "Touch a MIDI control to begin";
        case MidiLearnManager::ControllerReceived: return "Now touch a control in the plugin";
        case MidiLearnManager::Mapped:
        {
            // Without a display-name callback the parameter name is empty and the message starts
            // with " is now mapped".
            auto nameOf = [this] (const juce::String& id) { return displayNameOf != nullptr ? displayNameOf (id) : juce::String(); };
            auto message = nameOf (manager.getLastMappedParameter()) + " is now mapped to CC " + juce::String (manager.getLearnedController())
                           + "  (Ch " + juce::String (manager.getLearnedChannel()) + ")";
            // The second clause appears only when the manager names a parameter that lost this
            // controller.
            if (const auto replaced = manager.getLastReplacedParameter(); replaced.isNotEmpty())
                message += "; " + nameOf (replaced) + " no longer follows it";
            return message;
        }
        default: return {};
    }
}

void MidiLearnOverlay::paint (juce::Graphics& g)
{
    const auto geometry = geometryFor (getWidth(), getHeight());
    const auto panel = geometry.panel.toFloat();

    g.fillAll (juce::Colour (0xb8000000));

    g.setColour (juce::Colour (0xff1c1c1c));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawRoundedRectangle (panel, 10.0f, 1.5f);

    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (geometry.fontHeight));
    // Up to three lines, squeezed to 80% width before the text is cut short.
    g.drawFittedText (getMessage(), geometry.messageBox, juce::Justification::centred, 3, 0.8f);
}

void MidiLearnOverlay::resized()
{
    const auto buttons = geometryFor (getWidth(), getHeight()).buttons;
    okButton.setBounds (buttons);
    cancelButton.setBounds (buttons);
}

void MidiLearnOverlay::mouseDown (const juce::MouseEvent& event)
{
    // Clicks act only between receiving a controller and mapping it; in every other state they
    // stop at the veil.
    if (manager.getLearnState() != MidiLearnManager::ControllerReceived)
        return;

    const auto position = event.getPosition();
    // A click on the panel never maps whatever knob lies behind it.
    if (geometryFor (getWidth(), getHeight()).panel.contains (position))
        return;

    // The knobs live in the owner's coordinates; the overlay normally sits at its origin.
    const auto id = controlAt != nullptr ? controlAt (position + getPosition()) : juce::String();
    // An empty ID means no knob under the click, so the manager keeps waiting.
    if (id.isNotEmpty())
        manager.assignLearnedController (id);
}
