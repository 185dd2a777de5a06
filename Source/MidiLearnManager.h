#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Binds MIDI controllers (cc, channel) to parameters. The audio thread looks controllers up in a
// lock-free table and sets a mapped controller's parameter at the message's sample position (the
// processor splits its block there); a message-thread timer tells the host afterwards, inside a
// gesture that lasts while the controller moves, and never sets a value itself.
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
    static constexpr int timerIntervalMs = 16;
    // A controller still for this long has ended its move: the host's gesture closes.
    static constexpr juce::uint32 gestureEndMs = 250;

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree);
    ~MidiLearnManager() override;

    // Audio thread: while learning, captures the block's first controller and returns false; otherwise
    // returns true, and the block's mapped controllers are applied with the calls below. Never locks or
    // allocates.
    bool processMidi (const juce::MidiBuffer& midi) noexcept;

    // Audio thread: sets the parameters of the mapped controller messages from 'from' up to and including
    // 'position', in order, and returns the first message after them. 'changed' becomes true when a
    // parameter took a new value.
    juce::MidiBufferIterator applyControllers (const juce::MidiBuffer& midi, juce::MidiBufferIterator from,
                                               int position, bool& changed) noexcept;

    // Audio thread: the position of the first mapped controller message from 'from' that lies before
    // 'limit', or limit when there is none.
    int findMappedController (const juce::MidiBuffer& midi, juce::MidiBufferIterator from, int limit) const noexcept;

    // Message thread.
    void timerCallback() override;
    // Tells the host of every value the audio thread set since the last call, and closes the gestures
    // of controllers still for gestureEndMs; the timer passes the millisecond counter.
    void notifyHost (juce::uint32 nowMs);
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
    // Message thread only: whether the host was told that a controller began moving this parameter.
    struct Gesture
    {
        bool open = false;
        juce::uint32 lastMoveMs = 0;
    };

    juce::RangedAudioParameter* findParameter (const juce::MidiMessageMetadata& metadata) const noexcept;
    void endGestures();
    void setLearnState (LearnState newState);
    void rebuildAtomicTableLocked();

    juce::AudioProcessorValueTreeState& parameters;

    mutable juce::CriticalSection mappingsLock; // never taken by the audio thread
    std::vector<Mapping> mappings;
    juce::String lastMappedParameter, lastReplacedParameter;

    std::array<std::atomic<juce::RangedAudioParameter*>, numChannels * numControllers> controllerTable {};

    // One of each per processor parameter, indexed like them: set by the audio thread when it moves the
    // parameter, cleared by the message thread when it tells the host.
    std::vector<std::atomic<bool>> moved;
    std::vector<Gesture> gestures;

    std::atomic<bool> capturedFlag { false };
    std::atomic<int> capturedController { -1 };
    std::atomic<int> capturedChannel { -1 };
    std::atomic<int> captureMode { Idle };

    std::atomic<int> learnState { Idle };
    std::atomic<int> learnedController { -1 };
    std::atomic<int> learnedChannel { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
