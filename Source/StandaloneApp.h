#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The Standalone application: JUCE's plug-in window and player, started the way a talkbox
// player expects. The voice reaches the talkbox from the first start, every MIDI input plays
// at once, and a running JACK server is used on the first start so the application appears in
// the session's patchbay. Choices the user saves later win over all three.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void preferRunningJackServer();

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApp)
};

#endif
