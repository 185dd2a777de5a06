#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The built VST3 module, opened the way a Linux VST3 host opens it, for tests that drive the plug-in
// through its raw interfaces.
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle);
    ~Vst3Module();

    // Null when the module could not be opened.
    Steinberg::IPluginFactory* getFactory() const { return factory; }

private:
    juce::DynamicLibrary library;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};
