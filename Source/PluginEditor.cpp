#include "PluginEditor.h"
#include "GUI/KnobLabelTable.h"
#include "GUI/WebPages.h"

#include <cmath>

namespace fl = FaceplateLayout;

QZParlotronAudioProcessorEditor::QZParlotronAudioProcessorEditor (QZParlotronAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , parameterTree (p.getParameterTree())
    , audioProcessor (p)
{
    presetManager = std::make_unique<PresetManager> (audioProcessor, PresetManager::Folders { resourcesFolder(), {} });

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

    // The processor must never call back into a closed editor, and a learn still waiting for a
    // controller or a click would keep every mapped controller silent until the next window.
    auto& learn = audioProcessor.getMidiLearnManager();
    learn.onStateChanged = nullptr;
    if (const auto state = learn.getLearnState();
        state == MidiLearnManager::WaitingForController || state == MidiLearnManager::ControllerReceived)
        learn.cancelLearning();
    midiLearnOverlay.reset();

    for (size_t i = fl::numEffectKnobs; i < knobs.size(); ++i)
        knobs[i].setLookAndFeel (nullptr);
    for (auto* control : std::initializer_list<juce::Component*> { &burgerButton, &saveButton, &presetDropdown, &prevButton, &nextButton, &liveButton })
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
    liveLookAndFeel.scale = uiScale;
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

    // Parameter changes of other threads (host automation, MIDI learn) reach the labels only here.
    for (auto& label : knobLabels)
        if (label != nullptr)
            label->refreshFromParameter();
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
    if (auto* index = parameterTree.getParameter ("currentPresetIndex"))
    {
        const auto i = (int) index->convertFrom0to1 (index->getValue());
        const auto& factory = presetManager->getFactoryPresets();
        if (juce::isPositiveAndBelow (i, factory.size()))
        {
            presetManager->setPresetIndex (i);
            presetManager->setPresetName (factory.getReference (i).name);
        }
        else
        {
            presetManager->setPresetIndex (-1);
        }
    }
    showPresetName();
}

void QZParlotronAudioProcessorEditor::showPresetName()
{
    presetDropdown.setText (presetManager->getPresetName(), juce::dontSendNotification);
}

void QZParlotronAudioProcessorEditor::createKnobLabels()
{
    for (size_t i = 0; i < knobLabels.size(); ++i)
    {
        const auto& row = KnobLabelTable::rows[i];
        jassert (knobIds()[i] == row.parameterId);

        knobLabels[i] = std::make_unique<KnobLabel> (parameterTree, row.parameterId, row.unit, row.placement, row.justification);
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
    const auto setUpButton = [this] (juce::TextButton& button, juce::LookAndFeel& buttonLook, std::function<void()> action)
    {
        button.setLookAndFeel (&buttonLook);
        button.setClickingTogglesState (false);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (action);
        addAndMakeVisible (button);
    };

    setUpButton (burgerButton, *burgerLookAndFeel, [this] { showBurgerMenuDropdown(); });
    setUpButton (saveButton, *saveLookAndFeel, [this] { onPresetSaveClicked(); });

    presetDropdown.setLookAndFeel (dropdownLookAndFeel.get());
    presetDropdown.clear (juce::dontSendNotification);
    presetDropdown.addItem ("Load Custom Preset...", 1);
    presetDropdown.addSeparator();
    const auto& factory = presetManager->getFactoryPresets();
    for (int k = 0; k < factory.size(); ++k)
        presetDropdown.addItem (factory.getReference (k).name, k + 2);
    presetDropdown.onChange = [this] { onPresetDropdownChanged(); };
    addAndMakeVisible (presetDropdown);

    setUpButton (prevButton, *navLookAndFeel, [this] { onPreviousClicked(); });
    setUpButton (nextButton, *navLookAndFeel, [this] { onNextClicked(); });

    liveButton.setLookAndFeel (&liveLookAndFeel);
    liveButton.setClickingTogglesState (true);
    liveButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    liveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameterTree, liveModeID, liveButton);
    addAndMakeVisible (liveButton);

    showPresetName();
}

juce::TextButton& QZParlotronAudioProcessorEditor::getTaskbarButton (int index)
{
    std::array<juce::TextButton*, 4> buttons { &burgerButton, &saveButton, &prevButton, &nextButton };
    return *buttons[(size_t) juce::jlimit (0, 3, index)];
}

juce::File QZParlotronAudioProcessorEditor::resourcesFolder() const
{
    return audioProcessor.getFaceplateImages().getResourcesFolder();
}

juce::PopupMenu QZParlotronAudioProcessorEditor::createBurgerMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (dropdownLookAndFeel.get());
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
    const auto options = juce::PopupMenu::Options().withTargetComponent (&burgerButton).withStandardItemHeight (25);

    // The menu's own callback only posts the choice: the action runs outside the menu's machinery.
    createBurgerMenu().showMenuAsync (options, [safe = SafePointer (this)] (int itemId)
    {
        juce::MessageManager::callAsync ([safe, itemId]
        {
            if (safe != nullptr)
                safe->runMenuItem (itemId);
        });
    });
}

void QZParlotronAudioProcessorEditor::runMenuItem (int itemId)
{
    if (! isShowing())
        return;

    switch (itemId)
    {
        case resetItem:         resetAllParameters(); break;
        case savePresetItem:    onPresetSaveClicked(); break;
        case loadPresetItem:    loadCustomPreset(); break;
        case manualItem:        WebPages::manual (resourcesFolder()).launchInDefaultBrowser(); break;
        case helpItem:          WebPages::help (resourcesFolder()).launchInDefaultBrowser(); break;
        case midiLearnItem:     startMidiLearn(); break;
        case clearMappingsItem: audioProcessor.getMidiLearnManager().clearAllMappings(); break;
        default: break;
    }
}

void QZParlotronAudioProcessorEditor::resetAllParameters()
{
    if (! isShowing())
        return;

    // Each change reaches the DSP through its own parameter listener.
    for (auto* parameter : audioProcessor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto* inTree = parameterTree.getParameter (ranged->getParameterID()))
                inTree->setValueNotifyingHost (ranged->getDefaultValue());

    // The preset index stays, so next and previous move on from the preset loaded before.
    juce::MessageManager::callAsync ([safe = SafePointer (this)]
    {
        if (safe == nullptr || ! safe->isShowing())
            return;
        safe->presetManager->setPresetName (PresetManager::defaultPresetName);
        safe->showPresetName();
    });
}

void QZParlotronAudioProcessorEditor::startMidiLearn()
{
    if (! controlsBuilt)
        return;

    auto& learn = audioProcessor.getMidiLearnManager();
    learn.startLearning();

    auto controlAt = [this] (juce::Point<int> point) -> juce::String
    {
        for (auto& knob : knobs)
            if (knob.getBounds().contains (point))
                return knob.getComponentID();
        return {};
    };
    auto displayNameOf = [this] (const juce::String& id) -> juce::String
    {
        if (auto* parameter = parameterTree.getParameter (id))
            return parameter->getName (256);
        return {};
    };

    midiLearnOverlay = std::make_unique<MidiLearnOverlay> (learn, std::move (controlAt), std::move (displayNameOf));
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());
    midiLearnOverlay->toFront (true);

    // May run inside the manager's timer: the overlay changes only in the posted step.
    learn.onStateChanged = [safe = SafePointer (this)]
    {
        juce::MessageManager::callAsync ([safe]
        {
            if (safe == nullptr || safe->midiLearnOverlay == nullptr)
                return;
            if (safe->audioProcessor.getMidiLearnManager().getLearnState() != MidiLearnManager::Idle)
                safe->midiLearnOverlay->refresh();
            else
                safe->midiLearnOverlay.reset();
        });
    };
}

void QZParlotronAudioProcessorEditor::onPreviousClicked()
{
    presetManager->loadPreviousPreset();
    showPresetName();
}

void QZParlotronAudioProcessorEditor::onNextClicked()
{
    presetManager->loadNextPreset();
    showPresetName();
}

void QZParlotronAudioProcessorEditor::onPresetDropdownChanged()
{
    const auto id = presetDropdown.getSelectedId();
    if (id == 1)
    {
        loadCustomPreset();
        return;
    }
    if (id > 1)
    {
        presetManager->loadFactoryPreset (id - 2);
        showPresetName();
        layOutAgainLater();
    }
}

void QZParlotronAudioProcessorEditor::layOutAgainLater()
{
    juce::MessageManager::callAsync ([safe = SafePointer (this)]
    {
        if (safe != nullptr && safe->isShowing())
            safe->resized();
    });
}

void QZParlotronAudioProcessorEditor::loadCustomPreset()
{
    launchPresetChooser ("Load Preset", juce::FileBrowserComponent::openMode, &postPresetLoadStep);
}

void QZParlotronAudioProcessorEditor::onPresetSaveClicked()
{
    // No overwrite warning from the chooser: it would judge the name before ".parl" is added.
    launchPresetChooser ("Save Preset", juce::FileBrowserComponent::saveMode, &postPresetSaveStep);
}

void QZParlotronAudioProcessorEditor::launchPresetChooser (const juce::String& title, int mode, ChooserStep secondStep)
{
    if (presetManager == nullptr)
        return;

    presetManager->prepareUserPresetFolder();
    auto chooser = std::make_shared<juce::FileChooser> (title, presetManager->getUserPresetFolder(), "*.parl", true);
    chooser->launchAsync (mode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer (this), chooser, secondStep] (const juce::FileChooser& finished)
                          {
                              secondStep (safe, finished.getResult(), chooser);
                          });
}

void QZParlotronAudioProcessorEditor::postPresetLoadStep (SafePointer<QZParlotronAudioProcessorEditor> safe, juce::File chosen,
                                                         std::shared_ptr<juce::FileChooser> chooser)
{
    postChooserStep (safe, chosen, std::move (chooser), &QZParlotronAudioProcessorEditor::applyChosenPresetFile);
}

void QZParlotronAudioProcessorEditor::postPresetSaveStep (SafePointer<QZParlotronAudioProcessorEditor> safe, juce::File chosen,
                                                         std::shared_ptr<juce::FileChooser> chooser)
{
    postChooserStep (safe, chosen, std::move (chooser), &QZParlotronAudioProcessorEditor::saveToChosenPresetFile);
}

void QZParlotronAudioProcessorEditor::postChooserStep (SafePointer<QZParlotronAudioProcessorEditor> safe, juce::File chosen,
                                                      std::shared_ptr<juce::FileChooser> chooser,
                                                      void (QZParlotronAudioProcessorEditor::*action) (const juce::File&))
{
    juce::MessageManager::callAsync ([safe, chosen, chooser, action]() mutable
    {
        if (safe != nullptr && safe->isShowing() && safe->presetManager != nullptr)
            (safe.getComponent()->*action) (chosen);
        chooser.reset();
    });
}

void QZParlotronAudioProcessorEditor::applyChosenPresetFile (const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.isDirectory())
        return;
    if (! presetManager->loadUserPreset (chosen))
        return;

    showPresetName();
    layOutAgainLater();
}

void QZParlotronAudioProcessorEditor::saveToChosenPresetFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto target = PresetManager::withPresetExtension (chosen);
    if (! target.exists())
    {
        writePresetFile (target);
        return;
    }

    const auto ask = confirmReplace != nullptr ? confirmReplace : [] (const juce::File& file, std::function<void (bool)> answer)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace Preset",
                                            "\"" + file.getFileName() + "\" already exists. Do you want to replace it?",
                                            "Replace", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
    };
    ask (target, [safe = SafePointer (this), target] (bool replace)
    {
        if (replace && safe != nullptr && safe->isShowing())
            safe->writePresetFile (target);
    });
}

void QZParlotronAudioProcessorEditor::writePresetFile (const juce::File& target)
{
    presetManager->saveUserPreset (target);
    showPresetName();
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
    place (liveButton, fl::liveSrc);
}
