#include "StandaloneApp.h"
#include "Parameters.h"

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

namespace
{
// Keys under which JUCE's plug-in holder keeps its audio settings.
const char* const muteInputKey = "shouldMuteInput";
const char* const audioSetupKey = "audioSetup";
const char* const pluginStateKey = "filterState";

const char* const jackTypeName = "JACK";
} // namespace

StandaloneApp::StandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#endif
    properties.setStorageParameters (options);
}

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    auto* settings = properties.getUserSettings();

    // The talkbox is silent without the voice, and its output is the carrier (only the restored
    // sibilance carries the microphone), so the input starts open; the settings dialog mutes it.
    if (! settings->containsKey (muteInputKey))
        settings->setValue (muteInputKey, false);

    const bool firstStart = ! settings->containsKey (audioSetupKey);

    constexpr bool openEveryMidiInput = true;
    window = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
        openEveryMidiInput);

    if (firstStart)
        preferRunningJackServer();

    // Played live, the Standalone starts without the studio delay; the saved state keeps later choices.
    if (! settings->containsKey (pluginStateKey))
        if (auto* processor = window->getAudioProcessor())
            for (auto* parameter : processor->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID == liveModeID)
                    ranged->setValueNotifyingHost (1.0f);

    window->setVisible (true);
}

void StandaloneApp::preferRunningJackServer()
{
    // ALSA comes first in JUCE's device list, but where a JACK server runs the user routes
    // everything through it (and the sound card usually belongs to it).
    auto& devices = window->getDeviceManager();
    if (devices.getCurrentAudioDeviceType() == jackTypeName)
        return;

    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == jackTypeName && ! type->getDeviceNames (false).isEmpty())
        {
            devices.setCurrentAudioDeviceType (jackTypeName, true);
            return;
        }
    }
}

void StandaloneApp::shutdown()
{
    window = nullptr;
    properties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (window != nullptr)
        window->pluginHolder->savePluginState();

    // An open dialog holds the quit back until it has closed.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        auto askAgain = []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        };
        juce::Timer::callAfterDelay (100, askAgain);
        return;
    }

    quit();
}

START_JUCE_APPLICATION (StandaloneApp)

#endif
