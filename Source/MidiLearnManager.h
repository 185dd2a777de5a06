#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Binds MIDI controllers (cc, channel) to parameters. The audio thread looks controllers up in a
// lock-free table and queues values; a 16 ms message-thread timer applies them to the parameters.
class MidiLearnManager : private juce::Timer
{
public:
    struct Mapping
    {
        int cc = -1;
        int ch = -1; // 1 to 16
        juce::String param;

        bool operator== (const Mapping& other) const
        {
            return cc == other.cc && ch == other.ch && param == other.param;
        }
    };

    enum LearnState
    {
        Idle = 0,
        WaitingForController = 1,
        ControllerReceived = 2,
        Mapped = 3
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    // Controllers 120 to 127 are channel-mode messages (all sound off, reset, all notes off), which hosts
    // send at every transport stop: never learned.
    static constexpr int firstChannelModeController = 120;
    static constexpr int queueCapacity = 512;
    static constexpr int timerIntervalMs = 16;

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree);
    ~MidiLearnManager() override;

    // Audio thread: capture or route the block's controller messages. Never locks or allocates.
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    // Message thread.
    void timerCallback() override;
    void startLearning();
    void cancelLearning();
    void assignLearnedController (const juce::String& parameterID);
    void clearAllMappings();
    void rebuildAtomicTable();

    // Any non-audio thread. The mappings live here, not in the parameter tree: a state save adds
    // them to its own copy, and a state load takes them from the restored tree.
    void writeMappingsTo (juce::XmlElement& stateRoot) const;
    void loadFromState (const juce::ValueTree& state);
    std::vector<Mapping> getMappings() const;
    static constexpr const char* stateTag = "MIDI_MAPPINGS";

    int getLearnState() const noexcept { return learnState.load (std::memory_order_acquire); }
    int getLearnedController() const noexcept { return learnedController.load (std::memory_order_acquire); }
    int getLearnedChannel() const noexcept { return learnedChannel.load (std::memory_order_acquire); }
    juce::String getLastMappedParameter() const;
    // The parameter the last learned controller was taken from, empty when it was free.
    juce::String getLastReplacedParameter() const;

    // The parameter a controller is routed to, or nullptr.
    juce::RangedAudioParameter* getMappedParameter (int channel, int controller) const noexcept;

    std::function<void()> onStateChanged;

private:
    struct QueueEntry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
    };

    // The newest value of a parameter whose controller found the queue full; applied after the queue.
    struct OverflowSlot
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
    };

    void setLearnState (LearnState newState);
    void rebuildAtomicTableLocked();

    juce::AudioProcessorValueTreeState& parameters;

    mutable juce::CriticalSection mappingsLock; // never taken by the audio thread
    std::vector<Mapping> mappings;
    juce::String lastMappedParameter, lastReplacedParameter;

    std::array<std::atomic<juce::RangedAudioParameter*>, numChannels * numControllers> controllerTable {};

    std::array<QueueEntry, queueCapacity> changeQueue {};
    std::atomic<int> queueReadIndex { 0 };
    std::atomic<int> queueWriteIndex { 0 };
    std::vector<OverflowSlot> overflow; // one per processor parameter, indexed like them

    std::atomic<bool> capturedFlag { false };
    std::atomic<int> capturedController { -1 };
    std::atomic<int> capturedChannel { -1 };
    std::atomic<int> captureMode { Idle };

    std::atomic<int> learnState { Idle };
    std::atomic<int> learnedController { -1 };
    std::atomic<int> learnedChannel { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
