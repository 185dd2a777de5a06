/*
 * Loads the bundle's one shared library, calls its ModuleEntry with the native handle and takes
 * the plug-in factory. The destructor undoes these steps in reverse order: it releases the
 * factory, calls ModuleExit and then closes the library.
 */
#include "Vst3Module.h"

namespace
{
using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
} // namespace

Vst3Module::Vst3Module (const juce::File& bundle)
{
    const auto binaries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    // Zero or several .so files under Contents both stop here, so getFactory stays null.
    if (binaries.size() != 1 || ! library.open (binaries.getFirst().getFullPathName()))
        return;

    auto entry = (ModuleEntryFunction) library.getFunction ("ModuleEntry");
    auto getFactory = (GetFactoryFunction) library.getFunction ("GetPluginFactory");
    if (entry == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
        return;

    // ModuleExit is called later only if ModuleEntry returned true.
    entered = true;
    factory = getFactory();
}

Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        factory->release();
    if (entered)
        if (auto exit = (ModuleExitFunction) library.getFunction ("ModuleExit"))
            exit();
    library.close();
}
