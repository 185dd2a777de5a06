/*
 * Routes controller messages to parameters through a 16 by 128 atomic table, which is rebuilt
 * under mappingsLock from the mapping list whenever that list changes or loads. On the audio
 * thread, processMidi either captures a controller for learning or lets the caller apply mapped
 * messages through findMappedController and applyControllers. Those two set values and raise
 * per-parameter moved flags. A 16 ms message-thread timer turns the flags into host notifications
 * inside change gestures, and moves a captured controller into the learned state. Learning runs
 * startLearning, then a capture, then assignLearnedController.
 */
#include "MidiLearnManager.h"

namespace
{
const juce::Identifier mappingsType { MidiLearnManager::stateTag };
const juce::Identifier mapType { "MAP" };
const juce::Identifier ccProperty { "cc" };
const juce::Identifier chProperty { "ch" };
const juce::Identifier paramProperty { "param" };
} // namespace

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
    , moved ((size_t) parameterTree.processor.getParameters().size())
    , gestures (moved.size())
{
    // No controller is routed until a mapping is loaded or assigned and the table is rebuilt.
    for (auto& entry : controllerTable)
        entry.store (nullptr, std::memory_order_relaxed);

    startTimer (timerIntervalMs);
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
    // Pending moves are reported and every open gesture is closed, so the host is not left inside
    // a gesture.
    endGestures();
}

bool MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // captureMode is the copy of learnState that the audio thread reads. Every state except
    // WaitingForController takes this early return.
    if (captureMode.load (std::memory_order_acquire) != WaitingForController)
        return true;

    for (const auto metadata : midi)
    {
        // A control change carries a status, a controller number and a value, so anything shorter
        // is skipped.
        if (metadata.numBytes < 3)
            continue;

        const auto* bytes = metadata.data;
        // A status high nibble of 0xb0 is a control change on any of the 16 channels.
        if ((bytes[0] & 0xf0) != 0xb0)
            continue;

        const int controller = bytes[1];
        // Only the first controller is kept: capturedFlag stays set until the timer takes the
        // capture. The status low nibble is stored 1-based, so 0xb3 gives channel 4.
        if (controller < firstChannelModeController && ! capturedFlag.load (std::memory_order_acquire))
        {
            capturedController.store (controller, std::memory_order_relaxed);
            capturedChannel.store ((bytes[0] & 0x0f) + 1, std::memory_order_relaxed);
            capturedFlag.store (true, std::memory_order_release);
        }
    }
    // False tells the caller not to apply mapped controllers in this block.
    return false;
}

juce::RangedAudioParameter* MidiLearnManager::findParameter (const juce::MidiMessageMetadata& metadata) const noexcept
{
    if (metadata.numBytes < 3)
        return nullptr;

    const auto* bytes = metadata.data;
    const int controller = bytes[1];
    // The range check stops a malformed controller byte from indexing past its channel's 128
    // entries.
    if ((bytes[0] & 0xf0) != 0xb0 || controller >= numControllers)
        return nullptr;

    // Same layout as rebuildAtomicTableLocked. For example, 0xb2 with controller 7 reads entry 2 *
    // 128 + 7 = 263.
    return controllerTable[(size_t) ((bytes[0] & 0x0f) * numControllers + controller)].load (std::memory_order_acquire);
}

juce::MidiBufferIterator MidiLearnManager::applyControllers (const juce::MidiBuffer& midi, juce::MidiBufferIterator from,
                                                             int position, bool& changed) noexcept
{
    for (; from != midi.cend(); ++from)
    {
        const auto metadata = *from;
        // Every message at this position is applied. The first later message is where the loop
        // stops, and that iterator is returned.
        if (metadata.samplePosition > position)
            break;

        auto* parameter = findParameter (metadata);
        if (parameter == nullptr)
            continue;

        // 127 gives 1.0 and 64 about 0.504. jmin caps any byte above 127 at 1.0.
        const float value = juce::jmin (1.0f, (float) metadata.data[2] / 127.0f);
        // The values are compared after conversion, so a controller step that names the same real
        // value or the same choice entry leaves the parameter alone and raises no flag.
        if (parameter->convertFrom0to1 (value) == parameter->convertFrom0to1 (parameter->getValue()))
            continue;

        // JUCE's wrappers apply host automation with setValueNotifyingHost, which holds the parameter's
        // listener lock and then the tree adapter's while listeners run; the message thread holds them
        // too, while it tells the host, so the audio thread could wait there. setValue alone only stores
        // an atomic (our parameters are plain AudioParameterFloat and Choice, whose valueChanged does
        // nothing): the processor reads the parameters themselves, and the tree, the editor and the host
        // hear of the change from the message thread.
        parameter->setValue (value);
        const auto index = (size_t) parameter->getParameterIndex();
        // The parameter's index follows the processor's order, which is the order moved was sized
        // from.
        if (index < moved.size())
            moved[index].store (true, std::memory_order_release);
        changed = true;
    }
    return from;
}

int MidiLearnManager::findMappedController (const juce::MidiBuffer& midi, juce::MidiBufferIterator from, int limit) const noexcept
{
    for (; from != midi.cend(); ++from)
    {
        const auto metadata = *from;
        // Unlike applyControllers, a message at exactly limit is not counted.
        if (metadata.samplePosition >= limit)
            break;
        if (findParameter (metadata) != nullptr)
            return metadata.samplePosition;
    }
    return limit;
}

void MidiLearnManager::timerCallback()
{
    notifyHost (juce::Time::getMillisecondCounter());

    // learnState is read here, not captureMode. capturedFlag is cleared after copying, so a new
    // learn starts with no capture.
    if (learnState.load (std::memory_order_acquire) == WaitingForController
        && capturedFlag.load (std::memory_order_acquire))
    {
        learnedController.store (capturedController.load (std::memory_order_relaxed), std::memory_order_release);
        learnedChannel.store (capturedChannel.load (std::memory_order_relaxed), std::memory_order_release);
        capturedFlag.store (false, std::memory_order_release);
        // This also sets captureMode, so processMidi stops capturing and returns true again.
        setLearnState (ControllerReceived);
    }
}

void MidiLearnManager::notifyHost (juce::uint32 nowMs)
{
    const auto& allParameters = parameters.processor.getParameters();
    for (size_t i = 0; i < moved.size(); ++i)
    {
        auto* parameter = allParameters[(int) i];
        auto& gesture = gestures[i];

        // exchange reads and clears the flag in one step, so a move flagged during this tick
        // raises it again for the next tick.
        if (moved[i].exchange (false, std::memory_order_acq_rel))
        {
            // There is one begin per gesture. Later moves only refresh lastMoveMs.
            if (! gesture.open)
                parameter->beginChangeGesture();
            gesture = { true, nowMs };

            // The value it holds now, newer than or as new as the one that raised the flag: the audio
            // thread has applied it already, so listeners are only told, and nothing older is set again.
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
        else if (gesture.open && nowMs - gesture.lastMoveMs >= gestureEndMs)
        {
            // The unsigned difference stays right across a counter wrap. For example, last move
            // 100 and now 360 gives 260, which is at least 250, so the gesture closes.
            parameter->endChangeGesture();
            gesture.open = false;
        }
    }
}

void MidiLearnManager::endGestures()
{
    // Whatever moved last is told first, so that the host records where the controller stopped.
    notifyHost (juce::Time::getMillisecondCounter());

    // Here every open gesture closes, however recently its controller moved.
    const auto& allParameters = parameters.processor.getParameters();
    for (size_t i = 0; i < gestures.size(); ++i)
    {
        if (gestures[i].open)
        {
            allParameters[(int) i]->endChangeGesture();
            gestures[i].open = false;
        }
    }
}

void MidiLearnManager::setLearnState (LearnState newState)
{
    learnState.store (newState, std::memory_order_release);
    // Both copies are stored before onStateChanged runs, so the callback sees the new state.
    captureMode.store (newState, std::memory_order_release);

    if (onStateChanged)
        onStateChanged();
}

void MidiLearnManager::startLearning()
{
    // Dropping any earlier capture keeps an old controller from being learned, and the learned
    // pair reads -1 until a new capture arrives.
    capturedFlag.store (false, std::memory_order_release);
    learnedController.store (-1, std::memory_order_release);
    learnedChannel.store (-1, std::memory_order_release);
    setLearnState (WaitingForController);
}

void MidiLearnManager::cancelLearning()
{
    capturedFlag.store (false, std::memory_order_release);
    setLearnState (Idle);
    endGestures();
}

void MidiLearnManager::assignLearnedController (const juce::String& parameterID)
{
    const int controller = learnedController.load (std::memory_order_acquire);
    const int channel = learnedChannel.load (std::memory_order_acquire);

    // This does nothing unless a capture has come in, the ID is not empty and a controller was
    // learned.
    if (learnState.load (std::memory_order_acquire) != ControllerReceived || parameterID.isEmpty() || controller < 0)
        return;

    {
        const juce::ScopedLock lock (mappingsLock);

        lastReplacedParameter = {};
        // This records which other parameter held the same controller and channel, for
        // getLastReplacedParameter.
        for (const auto& m : mappings)
            if (m.cc == controller && m.ch == channel && m.param != parameterID)
                lastReplacedParameter = m.param;

        // This drops the controller's old binding and the parameter's old controller. For example,
        // if cc 7 on channel 1 drove "gain" and "pitch" had cc 10, learning cc 7 for "pitch"
        // removes both and adds (7, 1, "pitch").
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const Mapping& m)
                                        {
                                            return (m.cc == controller && m.ch == channel) || m.param == parameterID;
                                        }),
                        mappings.end());
        mappings.push_back ({ controller, channel, parameterID });
        lastMappedParameter = parameterID;

        // The table is rebuilt while the lock is still held, so it is made from exactly this list.
        rebuildAtomicTableLocked();
    }

    setLearnState (Mapped);
}

void MidiLearnManager::clearAllMappings()
{
    {
        const juce::ScopedLock lock (mappingsLock);
        mappings.clear();
        rebuildAtomicTableLocked();
    }
    // Open gestures are closed, since their controllers no longer route anywhere.
    endGestures();
}

void MidiLearnManager::rebuildAtomicTable()
{
    const juce::ScopedLock lock (mappingsLock);
    rebuildAtomicTableLocked();
}

void MidiLearnManager::rebuildAtomicTableLocked()
{
    // Clearing first means a removed mapping leaves no entry behind.
    for (auto& entry : controllerTable)
        entry.store (nullptr, std::memory_order_release);

    for (const auto& m : mappings)
    {
        // Out-of-range entries, such as loaded ones with a missing attribute read as -1, stay in
        // the list but never route.
        if (m.ch < 1 || m.ch > numChannels || m.cc < 0 || m.cc >= numControllers)
            continue;

        // A mapping whose parameter ID is unknown to the tree is skipped as well.
        if (auto* parameter = parameters.getParameter (m.param))
            controllerTable[(size_t) ((m.ch - 1) * numControllers + m.cc)].store (parameter, std::memory_order_release);
    }
}

void MidiLearnManager::writeMappingsTo (juce::XmlElement& stateRoot) const
{
    const juce::ScopedLock lock (mappingsLock);
    // This writes one stateTag element, with one MAP child per mapping carrying cc, ch and param.
    // An empty list still writes the element.
    auto* list = stateRoot.createNewChildElement (mappingsType.toString());
    for (const auto& m : mappings)
    {
        auto* map = list->createNewChildElement (mapType.toString());
        map->setAttribute (ccProperty, m.cc);
        map->setAttribute (chProperty, m.ch);
        map->setAttribute (paramProperty, m.param);
    }
}

void MidiLearnManager::loadFromState (const juce::ValueTree& state)
{
    const juce::ScopedLock lock (mappingsLock);
    mappings.clear();

    // Without that child, the returned tree is invalid and has no children, so the mappings end up
    // empty.
    const auto mappingTree = state.getChildWithName (mappingsType);
    for (const auto& child : mappingTree)
    {
        Mapping m;
        // A missing attribute becomes -1. Child types are not checked, so every child is read as a
        // mapping.
        m.cc = child.hasProperty (ccProperty) ? (int) child[ccProperty] : -1;
        m.ch = child.hasProperty (chProperty) ? (int) child[chProperty] : -1;
        m.param = child[paramProperty].toString();
        mappings.push_back (m);
    }

    rebuildAtomicTableLocked();
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::getMappings() const
{
    const juce::ScopedLock lock (mappingsLock);
    // The copy is made under the lock, so callers get a consistent list.
    return mappings;
}

juce::String MidiLearnManager::getLastMappedParameter() const
{
    const juce::ScopedLock lock (mappingsLock);
    return lastMappedParameter;
}

juce::String MidiLearnManager::getLastReplacedParameter() const
{
    const juce::ScopedLock lock (mappingsLock);
    return lastReplacedParameter;
}

juce::RangedAudioParameter* MidiLearnManager::getMappedParameter (int channel, int controller) const noexcept
{
    // The channel here is 1 to 16, unlike the 0-based status nibble used in findParameter.
    if (channel < 1 || channel > numChannels || controller < 0 || controller >= numControllers)
        return nullptr;
    return controllerTable[(size_t) ((channel - 1) * numControllers + controller)].load (std::memory_order_acquire);
}
