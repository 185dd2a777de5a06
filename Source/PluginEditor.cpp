#include "PluginEditor.h"

#include <cmath>

namespace fl = FaceplateLayout;

QZParlotronAudioProcessorEditor::QZParlotronAudioProcessorEditor (QZParlotronAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , parameterTree (p.getParameterTree())
    , audioProcessor (p)
{
    presetManager = std::make_unique<PresetManager> (audioProcessor);

    burgerLookAndFeel = std::make_unique<BurgerMenuButtonLookAndFeel>();
    saveLookAndFeel = std::make_unique<PresetSaveButtonLookAndFeel>();
    dropdownLookAndFeel = std::make_unique<PresetDropdownLookAndFeel>();
    navLookAndFeel = std::make_unique<PresetNavButtonLookAndFeel>();

    showCurrentPresetName();

    setResizable (true, false);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio ((double) designSize.x / (double) designSize.y);
    setSize ((int) designSize.x, (int) designSize.y);

    initializeControls();
    resized();

    startTimer (timerIntervalMs);
}

QZParlotronAudioProcessorEditor::~QZParlotronAudioProcessorEditor()
{
    stopTimer();

    // The processor must never call back into a closed editor.
    audioProcessor.getMidiLearnManager().onStateChanged = nullptr;
    midiLearnOverlay.reset();

    for (size_t i = fl::numEffectKnobs; i < knobs.size(); ++i)
        knobs[i].setLookAndFeel (nullptr);
    for (auto* control : std::initializer_list<juce::Component*> { &burgerButton, &saveButton, &presetDropdown, &prevButton, &nextButton })
        control->setLookAndFeel (nullptr);

    burgerLookAndFeel.reset();
    saveLookAndFeel.reset();
    dropdownLookAndFeel.reset();
    navLookAndFeel.reset();

    // Then, as members: labels, attachments, knobs, renderer (the pictures stay in the shared cache),
    // the knob look-and-feel, the taskbar controls and the preset manager.
}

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
            knob.setAlpha (0.0f);
        }

        knob.setComponentID (id);
        knob.addListener (this);
        addAndMakeVisible (knob);

        if (auto* parameter = parameterTree.getParameter (id))
        {
            attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameterTree, id, knob);
            if (i < effectKnobParameters.size())
                effectKnobParameters[i] = parameter;
        }
    }

    // A knob whose slider did not move when attached (raw value 0) would otherwise show frame 0
    // until the first tick.
    for (int k = 0; k < fl::numEffectKnobs; ++k)
        updateKnobFrame (k);

    createKnobLabels();
    setupTaskbar();

    controlsBuilt = true;
}

void QZParlotronAudioProcessorEditor::resized()
{
    renderer.faceplateBounds = FaceplateRenderer::faceplateBoundsFor ((float) getWidth(), (float) getHeight());

    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (getLocalBounds());

    if (! controlsBuilt)
        return;

    renderer.layOut (getWidth(), getHeight());

    const auto uiScale = juce::jmin ((float) getWidth() / designSize.x, (float) getHeight() / designSize.y);
    burgerLookAndFeel->scale = uiScale;
    saveLookAndFeel->scale = uiScale;
    dropdownLookAndFeel->scale = uiScale;
    navLookAndFeel->scale = uiScale;
    presetDropdown.repaint();
    presetDropdown.resized();

    for (size_t k = 0; k < (size_t) fl::numEffectKnobs; ++k)
        sliderBounds[k] = renderer.knobBounds[k];
    for (size_t k = 0; k < (size_t) fl::numSynthKnobs; ++k)
        sliderBounds[(size_t) fl::numEffectKnobs + k] = FaceplateRenderer::mapToEditor (fl::synthKnobSrc[k], renderer.faceplateBounds);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds (FaceplateRenderer::roundToEven (sliderBounds[i]));

    placeKnobLabels();
    placeTaskbar();
}

void QZParlotronAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (controlsBuilt)
        renderer.paint (g);
}

void QZParlotronAudioProcessorEditor::timerCallback()
{
    updateFaceplateFrames (audioProcessor.getTalkboxLevelDb(), audioProcessor.getOutputLevelDb());

    // TODO: knob labels show the parameter changes of other threads here (KnobLabel::refreshFromParameter).
}

void QZParlotronAudioProcessorEditor::updateFaceplateFrames (float talkboxLevelDb, float outputLevelDb)
{
    const auto proportion = [] (float levelDb, float floorDb)
    {
        return std::isfinite (levelDb) ? juce::jlimit (0.0f, 1.0f, (levelDb - floorDb) / -floorDb) : 0.0f;
    };

    const auto mouthFrame = FaceplateRenderer::roundToEven ((fl::numFrames - 1) * proportion (talkboxLevelDb, -60.0f));
    if (mouthFrame != renderer.mouthFrame)
    {
        renderer.mouthFrame = mouthFrame;
        repaintArea (renderer.mouthBounds);
    }

    // 65 brightness steps from dark at -30 dB to fully lit at 0 dB.
    const auto brightness = proportion (outputLevelDb, -30.0f);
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
    const auto pixels = FaceplateRenderer::roundToEven (area).getIntersection (getLocalBounds());
    if (! pixels.isEmpty())
        repaint (pixels);
}

void QZParlotronAudioProcessorEditor::showCurrentPresetName()
{
}

void QZParlotronAudioProcessorEditor::createKnobLabels()
{
}

void QZParlotronAudioProcessorEditor::placeKnobLabels()
{
}

void QZParlotronAudioProcessorEditor::setupTaskbar()
{
}

void QZParlotronAudioProcessorEditor::placeTaskbar()
{
    const auto place = [this] (juce::Component& control, juce::Rectangle<float> faceplateRect)
    {
        control.setBounds (FaceplateRenderer::roundToEven (FaceplateRenderer::mapToEditor (faceplateRect, renderer.faceplateBounds)));
    };
    place (burgerButton, fl::burgerSrc);
    place (saveButton, fl::saveSrc);
    place (presetDropdown, fl::dropdownSrc);
    place (prevButton, fl::prevSrc);
    place (nextButton, fl::nextSrc);
}
