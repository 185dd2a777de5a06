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
{
    for (auto& entry : controllerTable)
        entry.store (nullptr, std::memory_order_relaxed);

    overflow = std::vector<OverflowSlot> ((size_t) parameters.processor.getParameters().size());

    startTimer (timerIntervalMs);
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
}

void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    const bool capturing = captureMode.load (std::memory_order_acquire) == WaitingForController;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* bytes = metadata.data;
        if ((bytes[0] & 0xf0) != 0xb0)
            continue;

        const int channelIndex = bytes[0] & 0x0f;
        const int controller = bytes[1];

        if (capturing)
        {
            if (controller < firstChannelModeController && ! capturedFlag.load (std::memory_order_acquire))
            {
                capturedController.store (controller, std::memory_order_relaxed);
                capturedChannel.store (channelIndex + 1, std::memory_order_relaxed);
                capturedFlag.store (true, std::memory_order_release);
            }
            continue;
        }

        if (controller >= numControllers)
            continue;

        auto* parameter = controllerTable[(size_t) (channelIndex * numControllers + controller)].load (std::memory_order_acquire);
        if (parameter == nullptr)
            continue;

        const int write = queueWriteIndex.load (std::memory_order_relaxed);
        const int read = queueReadIndex.load (std::memory_order_acquire);
        const int pending = (write - read + queueCapacity) % queueCapacity;
        if (queueCapacity - pending < 2)
        {
            // Full: keep only the newest value, so a burst still ends where the controller stopped.
            const auto index = (size_t) parameter->getParameterIndex();
            if (index < overflow.size())
            {
                overflow[index].value.store ((float) bytes[2] / 127.0f, std::memory_order_relaxed);
                overflow[index].pending.store (true, std::memory_order_release);
            }
            continue;
        }

        changeQueue[(size_t) write] = { parameter, (float) bytes[2] / 127.0f };
        queueWriteIndex.store ((write + 1) % queueCapacity, std::memory_order_release);
    }
}

void MidiLearnManager::timerCallback()
{
    const int write = queueWriteIndex.load (std::memory_order_acquire);
    int read = queueReadIndex.load (std::memory_order_relaxed);

    while (read != write)
    {
        const auto entry = changeQueue[(size_t) read];
        if (entry.parameter != nullptr)
            entry.parameter->setValueNotifyingHost (entry.value);
        read = (read + 1) % queueCapacity;
    }
    queueReadIndex.store (read, std::memory_order_release);

    // Overflow values are newer than every entry drained above; later entries wait for the next tick.
    const auto& allParameters = parameters.processor.getParameters();
    for (size_t i = 0; i < overflow.size(); ++i)
        if (overflow[i].pending.exchange (false, std::memory_order_acq_rel))
            allParameters[(int) i]->setValueNotifyingHost (overflow[i].value.load (std::memory_order_relaxed));

    if (learnState.load (std::memory_order_acquire) == WaitingForController
        && capturedFlag.load (std::memory_order_acquire))
    {
        learnedController.store (capturedController.load (std::memory_order_relaxed), std::memory_order_release);
        learnedChannel.store (capturedChannel.load (std::memory_order_relaxed), std::memory_order_release);
        capturedFlag.store (false, std::memory_order_release);
        setLearnState (ControllerReceived);
    }
}

void MidiLearnManager::setLearnState (LearnState newState)
{
    learnState.store (newState, std::memory_order_release);
    captureMode.store (newState, std::memory_order_release);

    if (onStateChanged)
        onStateChanged();
}

void MidiLearnManager::startLearning()
{
    capturedFlag.store (false, std::memory_order_release);
    learnedController.store (-1, std::memory_order_release);
    learnedChannel.store (-1, std::memory_order_release);
    setLearnState (WaitingForController);
}

void MidiLearnManager::cancelLearning()
{
    capturedFlag.store (false, std::memory_order_release);
    setLearnState (Idle);
}

void MidiLearnManager::assignLearnedController (const juce::String& parameterID)
{
    const int controller = learnedController.load (std::memory_order_acquire);
    const int channel = learnedChannel.load (std::memory_order_acquire);

    if (learnState.load (std::memory_order_acquire) != ControllerReceived || parameterID.isEmpty() || controller < 0)
        return;

    {
        const juce::ScopedLock lock (mappingsLock);

        lastReplacedParameter = {};
        for (const auto& m : mappings)
            if (m.cc == controller && m.ch == channel && m.param != parameterID)
                lastReplacedParameter = m.param;

        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const Mapping& m)
                                        {
                                            return (m.cc == controller && m.ch == channel) || m.param == parameterID;
                                        }),
                        mappings.end());
        mappings.push_back ({ controller, channel, parameterID });
        lastMappedParameter = parameterID;

        rebuildAtomicTableLocked();
    }

    setLearnState (Mapped);
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock lock (mappingsLock);
    mappings.clear();
    rebuildAtomicTableLocked();
}

void MidiLearnManager::rebuildAtomicTable()
{
    const juce::ScopedLock lock (mappingsLock);
    rebuildAtomicTableLocked();
}

void MidiLearnManager::rebuildAtomicTableLocked()
{
    for (auto& entry : controllerTable)
        entry.store (nullptr, std::memory_order_release);

    for (const auto& m : mappings)
    {
        if (m.ch < 1 || m.ch > numChannels || m.cc < 0 || m.cc >= numControllers)
            continue;

        if (auto* parameter = parameters.getParameter (m.param))
            controllerTable[(size_t) ((m.ch - 1) * numControllers + m.cc)].store (parameter, std::memory_order_release);
    }
}

void MidiLearnManager::writeMappingsTo (juce::XmlElement& stateRoot) const
{
    const juce::ScopedLock lock (mappingsLock);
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

    const auto mappingTree = state.getChildWithName (mappingsType);
    for (const auto& child : mappingTree)
    {
        Mapping m;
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
    if (channel < 1 || channel > numChannels || controller < 0 || controller >= numControllers)
        return nullptr;
    return controllerTable[(size_t) ((channel - 1) * numControllers + controller)].load (std::memory_order_acquire);
}
