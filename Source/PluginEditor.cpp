/*
 * Builds the plug-in window as thirty sliders laid over a bitmap faceplate. The first twenty are
 * invisible sliders over painted knob strips whose frames the renderer draws, and the last ten are
 * drawn by a look-and-feel. The constructor builds the controls, then resized places everything
 * from the faceplate bounds the renderer computes; controlsBuilt holds back layout and painting
 * until then. A timer polls the processor's levels and the effect-knob parameters, picks the
 * mouth, LED and knob frames, and repaints only the rectangles that changed. Menu choices and
 * MIDI-learn state changes are posted to the message loop, guarded by SafePointer, so they never
 * act on a closed editor.
 */
#include "PluginEditor.h"
#include "GUI/KnobLabelTable.h"
#include "GUI/WebPages.h"

#include <cmath>

namespace fl = FaceplateLayout;

// Members start in declaration order, so menuLookAndFeel already exists when presetBar receives
// it, and audioProcessor is set before resourcesFolder reads it.
QZParlotronAudioProcessorEditor::QZParlotronAudioProcessorEditor (QZParlotronAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , parameterTree (p.getParameterTree())
    , audioProcessor (p)
    , presetBar (p, resourcesFolder(), menuLookAndFeel)
{
    // No corner resizer of its own; resizing is left to the window or host.
    setResizable (true, false);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // 1152 / 648 is exactly 16:9.
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio ((double) designSize.x / (double) designSize.y);
    // This runs resized before any control exists; resized then only sets the faceplate bounds and
    // returns.
    setSize ((int) designSize.x, (int) designSize.y);

    initializeControls();
    // The real layout, now that the knobs, labels and taskbar exist.
    resized();

    // Started last, so the first tick always finds built controls.
    startTimer (timerIntervalMs);
}

QZParlotronAudioProcessorEditor::~QZParlotronAudioProcessorEditor()
{
    // Stopped first, so no tick runs against half-destroyed members.
    stopTimer();

    // The processor must never call back into a closed editor, and a learn still waiting for a
    // controller or a click would keep every mapped controller silent until the next window.
    auto& learn = audioProcessor.getMidiLearnManager();
    learn.onStateChanged = nullptr;
    if (const auto state = learn.getLearnState();
        state == MidiLearnManager::WaitingForController || state == MidiLearnManager::ControllerReceived)
        learn.cancelLearning();
    midiLearnOverlay.reset();

    // A look-and-feel must not be destroyed while still set on a component. liveLookAndFeel is
    // declared after liveButton, so it is destroyed first; every custom look-and-feel is detached
    // here before any member goes.
    for (size_t i = fl::numEffectKnobs; i < knobs.size(); ++i)
        knobs[i].setLookAndFeel (nullptr);
    burgerButton.setLookAndFeel (nullptr);
    liveButton.setLookAndFeel (nullptr);

    // Then, as members: labels, attachments, knobs, renderer (the pictures stay in the shared cache),
    // the knob look-and-feel, the live switch, the preset bar and the menu's look-and-feels.
}

// Knob order: the first fl::numEffectKnobs are the painted strips and the rest are drawn.
// createKnobLabels asserts that KnobLabelTable's rows follow the same order.
const std::array<juce::String, QZParlotronAudioProcessorEditor::numKnobs>& QZParlotronAudioProcessorEditor::knobIds()
{
    static const std::array<juce::String, numKnobs> ids {
        eqMixID, eqGainID, eqLopassFreqID, eqBellFreqID, eqHighpassFreqID,
        colorMixID, colorGainID, colorTypeID, colorDriveID, colorToneID,
        compressMixID, compressGainID, compressThresholdID, compressAttackID, compressReleaseID,
        spaceMixID, spaceGainID, spaceTypeID, spaceTailID, spaceWidthID,
        unisonID, waveShapeID, legatoID, glideSpeedID, pitchBendID,
        characterID, pitchID, formantID, micPosID, gateThresholdID
    };
    return ids;
}

void QZParlotronAudioProcessorEditor::initializeControls()
{
    // The first editor of the process decodes the pictures; every later one only shares them.
    renderer.copyImagesFrom (audioProcessor.getFaceplateImages().getImages());

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& id = knobIds()[i];

        // Vertical drag turns every knob, and none shows a text box; the labels appear separately.
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);

        // Drawn knobs draw only their rings, so they are fully visible but never opaque.
        if (i >= (size_t) fl::numEffectKnobs)
        {
            knob.setLookAndFeel (&synthKnobLookAndFeel);
            knob.setAlpha (1.0f);
        }
        else
        {
            // Fully transparent but still placed and enabled, so the painted strip shows through
            // while this slider takes the mouse.
            knob.setAlpha (0.0f);
        }

        // The parameter ID doubles as the component ID, which MIDI learn's hit test returns.
        knob.setComponentID (id);
        // Lets a drag move the painted frame before the next timer tick.
        knob.addListener (this);
        addAndMakeVisible (knob);

        // If the tree has no such parameter, the knob gets no attachment, its effectKnobParameters
        // slot stays null, and updateKnobFrame skips it.
        if (auto* parameter = parameterTree.getParameter (id))
        {
            attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameterTree, id, knob);
            if (i < effectKnobParameters.size())
                effectKnobParameters[i] = parameter;
            // The default is stored normalised, so it is converted to the real value that the
            // slider shows.
            knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        }

        // A control that changes nothing cannot be turned, hovered or learned, and looks it.
        if (Parameters::isInactive (id))
        {
            // Disabled knobs are also skipped by startMidiLearn's hit test.
            knob.setEnabled (false);
            // Only painted knobs are dimmed by the renderer; a drawn knob shows its disabled state
            // through its look-and-feel.
            if (i < (size_t) fl::numEffectKnobs)
                renderer.setKnobDimmed ((int) i, true);
        }
    }

    // A knob whose slider did not move when attached (raw value 0) would otherwise show frame 0
    // until the first tick.
    for (int k = 0; k < fl::numEffectKnobs; ++k)
        updateKnobFrame (k);

    // Labels attach to knobs that already exist, and the taskbar comes last.
    createKnobLabels();
    setupTaskbar();

    // From here on, resized lays out the controls and paint draws the faceplate.
    controlsBuilt = true;
}

void QZParlotronAudioProcessorEditor::resized()
{
    // Kept current even before the controls exist, so the overlay and the first real layout start
    // from the right bounds.
    renderer.faceplateBounds = FaceplateRenderer::faceplateBoundsFor ((float) getWidth(), (float) getHeight());

    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (getLocalBounds());

    if (! controlsBuilt)
        return;

    renderer.layOut (getWidth(), getHeight());

    // The smaller of the two ratios; at 1920 x 1080 both are 1920 / 1152, about 1.667.
    const auto uiScale = juce::jmin ((float) getWidth() / designSize.x, (float) getHeight() / designSize.y);
    menuLookAndFeel.scale = uiScale;
    liveLookAndFeel.scale = uiScale;
    // The dropdown repaints and re-lays itself out so that it picks up the new scale.
    presetBar.getDropdown().repaint();
    presetBar.getDropdown().resized();

    for (size_t k = 0; k < (size_t) fl::numEffectKnobs; ++k)
        sliderBounds[k] = renderer.knobBounds[k];
    for (size_t k = 0; k < (size_t) fl::numSynthKnobs; ++k)
        sliderBounds[(size_t) fl::numEffectKnobs + k] = FaceplateRenderer::mapToEditor (fl::synthKnobSrc[k], renderer.faceplateBounds);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds (FaceplateRenderer::roundToEven (sliderBounds[i]));

    placeKnobLabels();
    placeTaskbar();
}

void QZParlotronAudioProcessorEditor::parentHierarchyChanged()
{
    // The window lays itself out around the editor after adding it: measure it once that is done.
    juce::MessageManager::callAsync ([safe = SafePointer (this)]
    {
        if (safe != nullptr)
            safe->fitLargestSizeToScreen();
    });
}

void QZParlotronAudioProcessorEditor::fitLargestSizeToScreen()
{
    auto* window = getTopLevelComponent();
    // An editor not yet on the desktop, such as one a host has not shown, keeps its current
    // limits.
    if (window == nullptr || ! window->isOnDesktop())
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display == nullptr)
        return;

    // Stays zero when the peer reports no system frame.
    auto frame = juce::BorderSize<int>();
    if (auto* peer = window->getPeer())
        if (const auto systemFrame = peer->getFrameSizeIfPresent())
            frame = *systemFrame;

    const auto room = display->userArea;
    // Subtracts what the window adds around the editor and the system frame, leaving the room the
    // editor itself can grow into.
    const int roomWidth = room.getWidth() - (window->getWidth() - getWidth()) - frame.getLeftAndRight();
    const int roomHeight = room.getHeight() - (window->getHeight() - getHeight()) - frame.getTopAndBottom();

    // Whole steps of 16 x 9, so the largest size keeps the aspect ratio exactly.
    const int steps = juce::jlimit (minWidth / 16, maxWidth / 16, juce::jmin (roomWidth / 16, roomHeight / 9));
    setResizeLimits (minWidth, minHeight, 16 * steps, 9 * steps);
}

void QZParlotronAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Black fills what lies outside the faceplate, and the whole window before the controls are
    // built.
    g.fillAll (juce::Colours::black);

    if (controlsBuilt)
        renderer.paint (g);
}

void QZParlotronAudioProcessorEditor::timerCallback()
{
    updateFaceplateFrames (audioProcessor.getTalkboxLevelDb(), audioProcessor.getOutputLevelDb());

    // Parameter changes of other threads (host automation, MIDI learn) reach the labels only here,
    // and so does a preset name that a state restore or an edit changed.
    for (auto& label : knobLabels)
        if (label != nullptr)
            label->refreshFromParameter();
    presetBar.followProcessor();
}

void QZParlotronAudioProcessorEditor::updateFaceplateFrames (float talkboxLevelDb, float outputLevelDb)
{
    const auto proportion = [] (float levelDb, float floorDb)
    {
        // Non-finite levels, such as minus infinity for silence, give 0. For example, -30 dB
        // against a -60 dB floor gives 30 / 60 = 0.5.
        return std::isfinite (levelDb) ? juce::jlimit (0.0f, 1.0f, (levelDb - floorDb) / -floorDb) : 0.0f;
    };

    const auto mouthFrame = FaceplateRenderer::roundToEven ((fl::numFrames - 1) * proportion (talkboxLevelDb, -60.0f));
    if (mouthFrame != renderer.mouthFrame)
    {
        renderer.mouthFrame = mouthFrame;
        // Repaints only when the frame index changes, not on every level change.
        repaintArea (renderer.mouthBounds);
    }

    // 65 brightness steps from dark at -30 dB to fully lit at 0 dB.
    const auto brightness = proportion (outputLevelDb, -30.0f);
    // Keys run from 0 to 64. At -15 dB, brightness is 0.5 and the key is 32. Changes smaller than
    // one step keep the old alpha and skip the repaint.
    const auto key = FaceplateRenderer::roundToEven (64.0f * brightness);
    if (key != ledKey)
    {
        ledKey = key;
        renderer.ledAlpha = brightness;
        repaintArea (renderer.ledUnionBounds);
    }

    for (int k = 0; k < fl::numEffectKnobs; ++k)
        updateKnobFrame (k);
}

void QZParlotronAudioProcessorEditor::updateKnobFrame (int k)
{
    const auto* parameter = effectKnobParameters[(size_t) k];
    if (parameter == nullptr)
        return;

    // Uses the normalised value, so the frames follow the knob's turn rather than the real value;
    // on a skewed range, half the frames cover only the lower part of its values.
    const auto frame = FaceplateRenderer::roundToEven ((fl::numFrames - 1) * parameter->getValue());
    if (frame != renderer.knobFrames[(size_t) k])
    {
        renderer.knobFrames[(size_t) k] = frame;
        repaintArea (renderer.knobBounds[(size_t) k]);
    }
}

void QZParlotronAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // The painted knobs follow a drag at once; the drawn ones repaint themselves.
    for (int k = 0; k < fl::numEffectKnobs; ++k)
        if (slider == &knobs[(size_t) k])
            updateKnobFrame (k);
}

void QZParlotronAudioProcessorEditor::repaintArea (juce::Rectangle<float> area)
{
    // Rounded the same way as the knob bounds, so the repainted pixels cover what was drawn.
    const auto pixels = FaceplateRenderer::roundToEven (area).getIntersection (getLocalBounds());
    if (! pixels.isEmpty())
        repaint (pixels);
}

void QZParlotronAudioProcessorEditor::createKnobLabels()
{
    for (size_t i = 0; i < knobLabels.size(); ++i)
    {
        const auto& row = KnobLabelTable::rows[i];
        // Labels take knob i's parameter from the table, so a table out of order would attach a
        // wrong label to a knob.
        jassert (knobIds()[i] == row.parameterId);

        knobLabels[i] = std::make_unique<KnobLabel> (parameterTree, row.parameterId, row.placement, row.justification);
        // Added hidden, since a label shows only while its knob is hovered.
        addChildComponent (*knobLabels[i]);
        knobLabels[i]->attachToKnob (knobs[i]);
    }
}

void QZParlotronAudioProcessorEditor::placeKnobLabels()
{
    for (size_t i = 0; i < knobLabels.size(); ++i)
        if (knobLabels[i] != nullptr)
            knobLabels[i]->placeAround (sliderBounds[i]);
}

void QZParlotronAudioProcessorEditor::setupTaskbar()
{
    burgerButton.setLookAndFeel (&burgerLookAndFeel);
    burgerButton.setClickingTogglesState (false);
    burgerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    burgerButton.onClick = [this] { showBurgerMenuDropdown(); };
    addAndMakeVisible (burgerButton);

    addAndMakeVisible (presetBar);

    liveButton.setLookAndFeel (&liveLookAndFeel);
    // The attachment keeps the toggle state and the liveMode parameter in step in both directions.
    liveButton.setClickingTogglesState (true);
    liveButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    liveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameterTree, liveModeID, liveButton);
    addAndMakeVisible (liveButton);
}

juce::File QZParlotronAudioProcessorEditor::resourcesFolder() const
{
    return audioProcessor.getFaceplateImages().getResourcesFolder();
}

juce::PopupMenu QZParlotronAudioProcessorEditor::createBurgerMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (resetItem, "Reset");
    menu.addSeparator();
    menu.addItem (savePresetItem, "Save Preset");
    menu.addItem (loadPresetItem, "Load Preset");
    menu.addSeparator();
    menu.addItem (midiLearnItem, "MIDI Learn");
    menu.addItem (clearMappingsItem, "Clear MIDI Mappings");
    menu.addSeparator();
    menu.addItem (manualItem, "Manual");
    menu.addItem (helpItem, "Help");
    return menu;
}

void QZParlotronAudioProcessorEditor::showBurgerMenuDropdown()
{
    // The menu opens from the burger button with 25-pixel rows.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&burgerButton).withStandardItemHeight (25);

    // The menu's own callback only posts the choice: the action runs outside the menu's machinery.
    createBurgerMenu().showMenuAsync (options, [safe = SafePointer (this)] (int itemId)
    {
        // A dismissed menu posts item 0, which runMenuItem ignores.
        juce::MessageManager::callAsync ([safe, itemId]
        {
            if (safe != nullptr)
                safe->runMenuItem (itemId);
        });
    });
}

void QZParlotronAudioProcessorEditor::runMenuItem (int itemId)
{
    // A choice posted while the editor is hidden is dropped.
    if (! isShowing())
        return;

    switch (itemId)
    {
        case resetItem:         presetBar.resetToDefault(); break;
        case savePresetItem:    presetBar.askForFileToSave(); break;
        case loadPresetItem:    presetBar.askForFileToLoad(); break;
        case manualItem:        WebPages::manual (resourcesFolder()).launchInDefaultBrowser(); break;
        case helpItem:          WebPages::help (resourcesFolder()).launchInDefaultBrowser(); break;
        case midiLearnItem:     startMidiLearn(); break;
        case clearMappingsItem: audioProcessor.getMidiLearnManager().clearAllMappings(); break;
        default: break;
    }
}

void QZParlotronAudioProcessorEditor::startMidiLearn()
{
    if (! controlsBuilt)
        return;

    auto& learn = audioProcessor.getMidiLearnManager();
    learn.startLearning();

    // Knob bounds and the overlay both sit in editor coordinates, so the overlay's points can be
    // tested directly. The first enabled knob hit wins, and an empty ID means no knob was hit.
    auto controlAt = [this] (juce::Point<int> point) -> juce::String
    {
        for (auto& knob : knobs)
            if (knob.isEnabled() && knob.getBounds().contains (point))
                return knob.getComponentID();
        return {};
    };
    auto displayNameOf = [this] (const juce::String& id) -> juce::String
    {
        if (auto* parameter = parameterTree.getParameter (id))
            return parameter->getName (256);
        return {};
    };

    // Starts learning before building the overlay, so the overlay opens on the waiting state.
    midiLearnOverlay = std::make_unique<MidiLearnOverlay> (learn, std::move (controlAt), std::move (displayNameOf));
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());
    // toFront(true) also gives the overlay keyboard focus.
    midiLearnOverlay->toFront (true);

    // May run inside the manager's timer: the overlay changes only in the posted step.
    learn.onStateChanged = [safe = SafePointer (this)]
    {
        juce::MessageManager::callAsync ([safe]
        {
            if (safe == nullptr || safe->midiLearnOverlay == nullptr)
                return;
            // When learning returns to Idle the overlay is destroyed; any other state only
            // refreshes it.
            if (safe->audioProcessor.getMidiLearnManager().getLearnState() != MidiLearnManager::Idle)
                safe->midiLearnOverlay->refresh();
            else
                safe->midiLearnOverlay.reset();
        });
    };
}

void QZParlotronAudioProcessorEditor::placeTaskbar()
{
    const auto place = [this] (juce::Component& control, juce::Rectangle<float> faceplateRect)
    {
        control.setBounds (FaceplateRenderer::roundToEven (FaceplateRenderer::mapToEditor (faceplateRect, renderer.faceplateBounds)));
    };
    place (burgerButton, fl::burgerSrc);
    // The preset bar places its own parts from the faceplate bounds.
    presetBar.layOut (renderer.faceplateBounds);
    place (liveButton, fl::liveSrc);
}
