#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "UntrustedXml.h"
#include "DSP/SynthSound.h"
#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"

#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr float legatoOnThreshold = 0.5f;
constexpr int pendingChangePollMs = 20;
constexpr int subBlockMidiBytes = 64 * 1024;
constexpr float maxVoiceLevel = 1000.0f; // 60 dB over full scale

// The tree takes the last of an element's repeated attributes while the checks here read the first:
// only the first of each name is kept, in this element and every one inside it. The elements still to
// visit wait in a list, not on the stack.
void keepFirstOfRepeatedAttributes (juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        auto& element = *pending.back();
        pending.pop_back();

        juce::StringArray names, values;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! names.contains (element.getAttributeName (i)))
            {
                names.add (element.getAttributeName (i));
                values.add (element.getAttributeValue (i));
            }

        if (names.size() != element.getNumAttributes())
        {
            element.removeAllAttributes();
            for (int i = 0; i < names.size(); ++i)
                element.setAttribute (names[i], values[i]);
        }

        for (auto* child : element.getChildIterator())
            pending.push_back (child);
    }
}
} // namespace

QZParlotronAudioProcessor::QZParlotronAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
    , midiLearn (parameters)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SynthVoice());
    synth.addSound (new SynthSound());

    spaceMixParameter = parameters.getParameter (spaceMixID);
    spaceGainParameter = parameters.getParameter (spaceGainID);
    liveModeParameter = parameters.getParameter (liveModeID);

    for (const auto& id : Parameters::listenedParameterIDs())
        parameters.addParameterListener (id, this);

    startTimer (pendingChangePollMs);
}

QZParlotronAudioProcessor::~QZParlotronAudioProcessor()
{
    stopTimer();
    for (const auto& id : Parameters::listenedParameterIDs())
        parameters.removeParameterListener (id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout QZParlotronAudioProcessor::createParameterLayout()
{
    return Parameters::createParameterLayout();
}

bool QZParlotronAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > 1 || layouts.outputBuses.size() != 1)
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input.isDisabled() || input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

//==============================================================================
void QZParlotronAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);

    // Glide lengths read the processor's rate; some callers prepare without setting it first.
    setRateAndBufferSizeDetails (sampleRate, maxBlock);

    talkbox.setSampleRate (sampleRate);
    talkbox.recalc();

    sibilance.prepare (sampleRate, talkbox.getLatencySamples());
    liveTalkbox.prepare (sampleRate);
    liveSibilance.prepare (sampleRate, liveTalkbox.getLatencySamples(), false);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    vowelFilter.prepare (sampleRate);
    eq.prepare (sampleRate, maxBlock);
    color.prepare (sampleRate, maxBlock);
    compressor.prepare (sampleRate, maxBlock);
    reverb.prepare (sampleRate, maxBlock);

    voiceBuffer.setSize (1, maxBlock);
    talkboxBuffer.setSize (2, maxBlock);
    reverbWetBuffer.setSize (2, maxBlock);
    subBlockMidi.ensureSize (subBlockMidiBytes);
    preparedBlockSize = maxBlock;

    applySettingsOffTheAudioThread();
    noiseGate.prepare (sampleRate, maxBlock); // after the pass, so it starts at the threshold instead of ramping to it

    pitchShifter.prepare (sampleRate, maxBlock);

    liveModeActive.store (isLiveModeRequested(), std::memory_order_relaxed);
    modeFade = ModeFade::none;
    modeFadeGain = 1.0f;
    modeFadeStep = 1.0f / (float) juce::jmax (1.0, modeFadeSeconds * sampleRate);

    const int latency = getLatencySamplesForMode (isLiveModeActive());
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    isPrepared.store (true, std::memory_order_release);
}

int QZParlotronAudioProcessor::getLatencySamplesForMode (bool live) const noexcept
{
    if (live)
        return liveTalkbox.getLatencySamples() + liveSibilance.getLookAheadSamples();
    return talkbox.getLatencySamples() + sibilance.getLookAheadSamples() + pitchShifter.getLatencySamples();
}

void QZParlotronAudioProcessor::updateReportedLatency()
{
    // A mode switch changes the latency: hosts are told from here, the message thread.
    if (! isPreparedToPlay())
        return;
    const int latency = getLatencySamplesForMode (isLiveModeRequested());
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QZParlotronAudioProcessor::releaseResources()
{
    talkbox.reset();
    liveTalkbox.reset();
    synth.allNotesOff (0, false);
    reverb.release();
    pitchShifter.release();
    isPrepared.store (false, std::memory_order_release);
}

//==============================================================================
float QZParlotronAudioProcessor::levelToDb (double x) noexcept
{
    if (! std::isfinite (x) || x <= 0.0)
        return -60.0f;

    const auto db = (float) (20.0 * std::log10 (x));
    if (! std::isfinite (db) || db < -60.0f)
        return -60.0f;
    return juce::jmin (db, 0.0f);
}

void QZParlotronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Seen by a restore that starts the stages afresh: it waits for this block, and later ones pass silence.
    const struct InBlock
    {
        explicit InBlock (std::atomic<bool>& f)
            : flag (f)
        {
            flag.store (true);
        }
        ~InBlock() { flag.store (false); }
        std::atomic<bool>& flag;
    } inBlock { inProcessBlock };
    if (restarting.load())
    {
        buffer.clear();
        return;
    }

    if (passRequested.load() && isPreparedToPlay())
        servePassRequests (false);

    const bool routeControllers = ! midi.isEmpty() && midiLearn.processMidi (midi);

    const int numSamples = buffer.getNumSamples();
    if (preparedBlockSize <= 0)
    {
        if (routeControllers)
            applyMappedControllers (midi, midi.cbegin(), std::numeric_limits<int>::max());
        buffer.clear();
        return;
    }

    if (! routeControllers && numSamples <= preparedBlockSize)
    {
        processActiveBlock (buffer, midi);
        return;
    }

    // Slices end at the prepared size (hosts may exceed it) and at each mapped controller message, whose
    // value the settings take before the slice that starts at it.
    auto controllers = midi.cbegin();
    auto sliceMessages = midi.findNextSamplePosition (0);
    int start = 0;
    do
    {
        int end = juce::jmin (numSamples, start + preparedBlockSize);
        if (routeControllers)
        {
            controllers = applyMappedControllers (midi, controllers, start);
            end = midiLearn.findMappedController (midi, controllers, end);
        }

        if (start == 0 && end == numSamples)
        {
            processActiveBlock (buffer, midi);
        }
        else
        {
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, end - start);
            sliceMessages = copySliceMidi (midi, sliceMessages, start, end - start);
            processActiveBlock (slice, subBlockMidi);
        }
        start = end;
    } while (start < numSamples);

    // Messages placed past the block still set their parameters, for the blocks after it.
    if (routeControllers)
        applyMappedControllers (midi, controllers, std::numeric_limits<int>::max());
}

juce::MidiBufferIterator QZParlotronAudioProcessor::applyMappedControllers (const juce::MidiBuffer& midi,
                                                                            juce::MidiBufferIterator from, int position) noexcept
{
    bool changed = false;
    const auto next = midiLearn.applyControllers (midi, from, position, changed);

    // The pass that the tree's listener would ask for, run here and now; one on the audio thread never
    // changes the voice list. A pass already running on another thread takes this request on instead.
    if (changed)
    {
        passRequested.store (true);
        servePassRequests (false);
    }
    return next;
}

juce::MidiBufferIterator QZParlotronAudioProcessor::copySliceMidi (const juce::MidiBuffer& midi, juce::MidiBufferIterator from,
                                                                   int start, int length) noexcept
{
    // Copies only what fits the storage reserved in prepareToPlay: far more than a host sends for one slice.
    subBlockMidi.clear();
    const int end = start + length;
    for (; from != midi.cend(); ++from)
    {
        const auto metadata = *from;
        if (metadata.samplePosition >= end)
            break;

        const int eventBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + metadata.numBytes;
        if (subBlockMidi.data.size() + eventBytes <= subBlockMidiBytes)
            subBlockMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition - start);
    }
    return from;
}

void QZParlotronAudioProcessor::processActiveBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // Voice capture: the voice is mono, from the first channel of the main input bus.
    voiceBuffer.clear (0, 0, n);
    if (getBusCount (true) > 0 && getChannelCountOfBus (true, 0) > 0 && numChannels > 0 && n > 0)
    {
        voiceBuffer.copyFrom (0, 0, buffer, getChannelIndexInProcessBlockBuffer (true, 0, 0), 0, n);

        // One NaN or infinity would stay in every recursive filter behind it: take it as silence.
        // Finite samples far beyond full scale overflow the talkbox's analysis once squared: clip them.
        auto* voice = voiceBuffer.getWritePointer (0);
        for (int i = 0; i < n; ++i)
            voice[i] = std::isfinite (voice[i]) ? juce::jlimit (-maxVoiceLevel, maxVoiceLevel, voice[i]) : 0.0f;
    }

    // The meter's sum in four interleaved parts, so that the additions do not wait on one another.
    std::array<double, 4> sumsOfSquares {};
    if (n > 0)
    {
        const auto* voice = voiceBuffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
            sumsOfSquares[(size_t) i % 4] += (double) voice[i] * (double) voice[i];
    }
    const double sumOfSquares = (sumsOfSquares[0] + sumsOfSquares[1]) + (sumsOfSquares[2] + sumsOfSquares[3]);
    inputLevelDb.store (n > 0 ? levelToDb (std::sqrt (sumOfSquares / n)) : -60.0f, std::memory_order_relaxed);

    noiseGate.process (voiceBuffer.getWritePointer (0), n);

    buffer.clear();

    if (numChannels == 0 || n == 0)
    {
        // Notes still start and end: a note-off in an empty block must not leave a note hanging.
        synth.renderNextBlock (buffer, midi, 0, 0);
        talkboxLevelDb.store (-60.0f, std::memory_order_relaxed);
        outputLevelDb.store (-60.0f, std::memory_order_relaxed);
        return;
    }

    followRequestedMode();

    // The talkbox hears only the first channel of the carrier.
    synth.setTranspose (isLiveModeActive() ? livePitchSemitones.load (std::memory_order_relaxed) : 0.0f);
    juce::AudioBuffer<float> carrier (buffer.getArrayOfWritePointers(), 1, n);
    synth.renderNextBlock (carrier, midi, 0, n);

    // Up to the reverb every channel would carry the talkbox's one signal through stages that keep each
    // channel's state apart, so those stages run on the first channel only and the others take a copy.
    processVoicePath (buffer, n);

    juce::AudioBuffer<float> firstChannel (buffer.getArrayOfWritePointers(), 1, n);
    eq.process (firstChannel, n);
    color.process (firstChannel, n);
    compressor.process (firstChannel, n);
    for (int c = 1; c < numChannels; ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, n);
    reverb.process (buffer, reverbWetBuffer, n, valueOf (*spaceMixParameter), valueOf (*spaceGainParameter));

    outputLevelDb.store (buffer.hasBeenCleared() ? -60.0f : levelToDb (buffer.getMagnitude (0, n)), std::memory_order_relaxed);
}

void QZParlotronAudioProcessor::processVoicePath (juce::AudioBuffer<float>& buffer, int n)
{
    const bool live = isLiveModeActive();
    const auto* voice = voiceBuffer.getReadPointer (0);
    if (live)
        liveTalkbox.process (buffer.getReadPointer (0), voice, talkboxBuffer.getWritePointer (0), n);
    else
        talkbox.process (buffer.getReadPointer (0), voice, talkboxBuffer.getWritePointer (0), talkboxBuffer.getWritePointer (1), n);

    talkboxLevelDb.store (talkboxBuffer.hasBeenCleared() ? -60.0f : levelToDb (talkboxBuffer.getMagnitude (0, 0, n)),
                          std::memory_order_relaxed);

    if (talkboxBuffer.hasBeenCleared())
        buffer.clear (0, 0, n);
    else
        buffer.copyFrom (0, 0, talkboxBuffer, 0, 0, n);

    juce::AudioBuffer<float> firstChannel (buffer.getArrayOfWritePointers(), 1, n);
    (live ? liveSibilance : sibilance).process (firstChannel, voice, n);
    vowelFilter.process (firstChannel, n);
    if (! live)
        pitchShifter.process (firstChannel, n, pitchScale.load (std::memory_order_relaxed), formantScale.load (std::memory_order_relaxed));

    applyModeFade (buffer.getWritePointer (0), n);
}

void QZParlotronAudioProcessor::followRequestedMode() noexcept
{
    const bool wanted = isLiveModeRequested();
    const bool active = isLiveModeActive();
    if (wanted != active && modeFade != ModeFade::out)
        modeFade = ModeFade::out;
    else if (wanted == active && modeFade == ModeFade::out)
        modeFade = ModeFade::in; // asked back before the switch: fade the same path in again
}

void QZParlotronAudioProcessor::applyModeFade (float* samples, int n) noexcept
{
    if (modeFade == ModeFade::none)
        return;

    const float step = modeFade == ModeFade::out ? -modeFadeStep : modeFadeStep;
    for (int i = 0; i < n; ++i)
    {
        samples[i] *= modeFadeGain;
        modeFadeGain = juce::jlimit (0.0f, 1.0f, modeFadeGain + step);
    }

    if (modeFade == ModeFade::in && modeFadeGain >= 1.0f)
    {
        modeFade = ModeFade::none;
    }
    else if (modeFade == ModeFade::out && modeFadeGain <= 0.0f)
    {
        // Silent now: the other path starts from scratch, so nothing it held from before plays, and
        // the vowel filter forgets the path that fades out.
        const bool live = ! isLiveModeActive();
        vowelFilter.reset();
        if (live)
        {
            liveTalkbox.reset();
            liveSibilance.reset();
        }
        else
        {
            talkbox.reset();
            sibilance.reset();
            pitchShifter.clear();
        }
        liveModeActive.store (live, std::memory_order_relaxed);
        modeFade = ModeFade::in;
    }
}

//==============================================================================
void QZParlotronAudioProcessor::parameterChanged (const juce::String&, float)
{
    // Only the thirty sound controls are listened to, so any call here changes the sound.
    currentPreset.markEdited();

    // The tree calls this while holding the parameter's listener lock, which an audio thread
    // automating the same parameter would wait for: only ask for a pass here, never run one. The request
    // is kept even while not prepared, when nothing serves it: a value that lands during a prepare, after
    // its pass has read the tree, is then served by the first block or timer tick instead of being lost.
    passRequested.store (true);
}

float QZParlotronAudioProcessor::readParameter (const juce::String& id) const noexcept
{
    return valueOf (*parameters.getParameter (id));
}

bool QZParlotronAudioProcessor::mayChangeVoiceListHere() noexcept
{
    // Hosts may run blocks, and the automation before them, on any thread of a pool, so the audio
    // threads cannot be known: only the message thread (or a process without one) grows the list.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

void QZParlotronAudioProcessor::updateParameters()
{
    passRequested.store (true);
    servePassRequests (mayChangeVoiceListHere());
}

void QZParlotronAudioProcessor::applyPendingParameterChanges()
{
    // While not prepared, changes are only stored: the next prepare reads them all.
    if (isPreparedToPlay())
    {
        if (voiceChangePending.exchange (false))
            passRequested.store (true);

        if (passRequested.load())
            servePassRequests (mayChangeVoiceListHere());
    }

    updateReportedLatency();
}

void QZParlotronAudioProcessor::servePassRequests (bool mayRebuildVoiceList)
{
    // Passes may be asked for on several threads at once. One runs at a time and runs again while
    // requests arrive during it, so the settings end at the final values; a thread that finds a
    // pass running leaves its request to that pass instead of waiting for it.
    while (passRequested.load())
    {
        bool expected = false;
        if (! passRunning.compare_exchange_strong (expected, true))
            return;

        if (passRequested.exchange (false))
            runParameterPass (mayRebuildVoiceList);

        passRunning.store (false);
    }
}

void QZParlotronAudioProcessor::runParameterPass (bool mayRebuildVoiceList)
{
    // A pass on an audio thread must not grow or shrink the voice list: that allocates and frees.
    applyVoiceSettings (mayRebuildVoiceList);

    talkbox.applyPluginSettings();

    sibilance.setAmount (readParameter (micPosID));
    liveSibilance.setAmount (readParameter (micPosID));
    liveTalkbox.setOutputGain (talkbox.getWetGain());
    vowelFilter.setCharacter (readParameter (characterID));
    noiseGate.setThresholdDb (readParameter (gateThresholdID));

    pitchScale.store (std::pow (2.0, (double) readParameter (pitchID) / 12.0), std::memory_order_relaxed);
    formantScale.store (std::pow (2.0, (double) readParameter (formantID) / 12.0), std::memory_order_relaxed);
    livePitchSemitones.store (readParameter (pitchID), std::memory_order_relaxed);
    liveTalkbox.setFormantScale (formantScale.load (std::memory_order_relaxed));

    eq.setParameters (readParameter (eqMixID), readParameter (eqGainID), readParameter (eqLopassFreqID),
                      readParameter (eqBellFreqID), readParameter (eqHighpassFreqID));
    color.setParameters (readParameter (colorMixID), readParameter (colorGainID), (int) readParameter (colorTypeID),
                         readParameter (colorDriveID), readParameter (colorToneID));
    compressor.setParameters (readParameter (compressMixID), readParameter (compressGainID),
                              readParameter (compressThresholdID), readParameter (compressAttackID),
                              readParameter (compressReleaseID));
    reverb.setParameters ((int) readParameter (spaceTypeID), readParameter (spaceTailID), readParameter (spaceWidthID));
}

void QZParlotronAudioProcessor::applyVoiceSettings (bool mayRebuildVoiceList)
{
    const int shape = SynthWaveform::indexFromName (SynthWaveform::nameFromControl (readParameter (waveShapeID)));
    const bool legatoOn = readParameter (legatoID) > legatoOnThreshold;
    const int wantedVoices = legatoOn ? 1 : numVoices;
    const float bendRange = readParameter (pitchBendID);
    const int unison = 1 << juce::jlimit (0, 3, (int) std::lround (readParameter (unisonID)));
    const auto glideSamples = (float) (getSampleRate() * (double) readParameter (glideSpeedID) / 1000.0);

    // Passes never overlap (updateParameters), so list changes need no lock of their own.
    // Voice fields are written under the synthesiser's lock, which is also the lock voices are
    // removed under, so no pass writes through a voice that another pass has just destroyed.
    auto forEachVoice = [this] (auto&& write)
    {
        const juce::ScopedLock lock (synth.getLock());
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
                write (*voice);
    };

    forEachVoice ([shape] (SynthVoice& v)
                  { v.setShapeIndex (shape); });

    if (synth.getNumVoices() != wantedVoices)
    {
        if (mayRebuildVoiceList)
        {
            int firstShape = -1;
            {
                const juce::ScopedLock lock (synth.getLock());
                if (auto* first = dynamic_cast<SynthVoice*> (synth.getVoice (0)))
                    firstShape = first->getShapeIndex();
            }

            while (synth.getNumVoices() < wantedVoices)
            {
                auto* voice = new SynthVoice();
                voice->setShapeIndex (firstShape);
                synth.addVoice (voice);
            }

            while (synth.getNumVoices() > wantedVoices)
                synth.removeVoice (synth.getNumVoices() - 1);
        }
        else
        {
            voiceChangePending.store (true);
        }
    }

    forEachVoice ([bendRange] (SynthVoice& v)
                  { v.setBendRange (bendRange); });
    forEachVoice ([unison] (SynthVoice& v)
                  { v.setUnison (unison); });
    forEachVoice ([legatoOn] (SynthVoice& v)
                  { v.setLegato (legatoOn); });
    forEachVoice ([glideSamples] (SynthVoice& v)
                  { v.setGlideSamples (glideSamples); });
}

void QZParlotronAudioProcessor::timerCallback()
{
    applyPendingParameterChanges();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> QZParlotronAudioProcessor::createParameterXml()
{
    // Built from a copy: the tree itself may be copied on another thread at the same time.
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return {};

    // A learned controller sets its parameter on the audio thread, and the tree hears of it only when
    // the message thread tells the host: the values written are the parameters' own.
    for (auto* element : xml->getChildWithTagNameIterator ("PARAM"))
        if (auto* parameter = parameters.getParameter (element->getStringAttribute ("id")))
            element->setAttribute ("value", valueOf (*parameter));
    return xml;
}

void QZParlotronAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = createParameterXml();
    if (xml == nullptr)
        return;

    midiLearn.writeMappingsTo (*xml);
    currentPreset.writeTo (*xml);
    copyXmlToBinary (*xml, destData);
}

void QZParlotronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The block copyXmlToBinary writes: a magic number, the text's length, then the text.
    constexpr int headerBytes = 8;
    constexpr juce::uint32 xmlMagic = 0x21324356;
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textBytes = (size_t) juce::jmin (sizeInBytes - headerBytes, length);
    if (length <= 0 || textBytes > UntrustedXml::maxBytes)
        return;
    auto xml = UntrustedXml::parse (static_cast<const char*> (data) + headerBytes, textBytes).xml;
    if (xml == nullptr)
        return;

    const auto treeType = parameters.state.getType().toString();
    if (! xml->getTagName().equalsIgnoreCase (treeType))
        return;

    // Keep the tree's own type so that later saves write the canonical root.
    xml->setTagName (treeType);
    keepFirstOfRepeatedAttributes (*xml);

    // A value that is not a finite number is treated as missing: the parameter takes its default.
    // A parameter without an element keeps its current value. Both are written out explicitly so
    // that the tree always holds all values and the next save is complete. Every element naming a
    // parameter is checked, since the tree applies each of them in turn.
    auto hasUsableValue = [] (const juce::XmlElement& element)
    {
        const auto text = element.getStringAttribute ("value").trim().toLowerCase();
        return element.hasAttribute ("value") && ! text.contains ("nan") && ! text.contains ("inf")
               && std::isfinite (text.getDoubleValue());
    };

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        bool hasParamElement = false;
        for (auto* element : xml->getChildIterator())
        {
            if (element->getStringAttribute ("id") != parameter->paramID)
                continue;

            hasParamElement = hasParamElement || element->hasTagName ("PARAM");
            if (! hasUsableValue (*element))
                element->setAttribute ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));
        }

        if (! hasParamElement)
        {
            auto* element = xml->createNewChildElement ("PARAM");
            element->setAttribute ("id", parameter->paramID);
            element->setAttribute ("value", parameter->convertFrom0to1 (parameter->getValue()));
        }
    }

    // The mappings and the preset's name live outside the tree: taken out of it here.
    const auto restoredPreset = CurrentPreset::takeFromState (*xml);
    midiLearn.loadFromState (juce::ValueTree::fromXml (*xml));
    while (auto* old = xml->getChildByName (MidiLearnManager::stateTag))
        xml->removeChildElement (old, true);

    // Replacing the tree moves parameters, which marks the preset edited: the restored mark wins.
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    currentPreset.restore (restoredPreset);
    if (isPreparedToPlay())
        startAfresh(); // prepares again, which applies the settings
    else
        applySettingsOffTheAudioThread();
}

void QZParlotronAudioProcessor::startAfresh()
{
    // After a restore the stages start from where a new instance's would, at the restored settings rather
    // than on ramps from the old ones, with no note sounding and nothing left in a filter, envelope or the
    // reverb's tail: reopening a project renders the same whether the host made new instances or kept old
    // ones, and whether it prepared them before the restore or after. Blocks that arrive meanwhile pass
    // silence; the one in progress is waited for here, on the restoring thread, never on the audio thread.
    restarting.store (true);
    while (inProcessBlock.load())
        std::this_thread::yield();

    synth.startAfresh();
    const auto rate = getSampleRate();
    const int maxBlock = preparedBlockSize;
    releaseResources();
    prepareToPlay (rate, maxBlock);

    restarting.store (false);
}

void QZParlotronAudioProcessor::applySettingsOffTheAudioThread()
{
    // Hosts prepare and restore from their main thread or a worker, never from an audio thread, so the voice
    // list follows here instead of when the message thread's timer next runs: the blocks after a prepare or a
    // restore then play the same however the threads fall. A pass that another thread runs meanwhile may take
    // the request without the list, so this one waits for it to end and runs again.
    do
    {
        while (passRunning.load())
            std::this_thread::yield();
        passRequested.store (true);
        servePassRequests (true);
    } while (passRunning.load() || voiceChangePending.exchange (false));
}

//==============================================================================
juce::AudioProcessorEditor* QZParlotronAudioProcessor::createEditor()
{
    return new QZParlotronAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QZParlotronAudioProcessor();
}
