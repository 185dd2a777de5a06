#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Editors create the user preset folder in the documents folder: every run gets a home of its own,
// so the real one is never touched. No display is needed.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("parlotron-editor-home-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    // GTK settings stay in memory, so nothing is written into the home after it is removed.
    setenv ("GSETTINGS_BACKEND", "memory", 1);

   #if PARLOTRON_ON_SCREEN
    // JUCE installs its forgiving X error handlers only in applications; a window manager's
    // missing atoms would otherwise end the process on the bare test display.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
