# Mends to JUCE 7.0.5's VST3 wrapper, compiled from build-tree copies (see JucePatch.cmake).
#
# The header that maps host buffers to JUCE's had two faults: an allocation on every block and silence
# for hosts that pass more input buffers than they negotiated. The target finds the mended copy of the
# header first on its include path.
#
# The wrapper itself turns the hidden MIDI-controller parameters a host sets into MIDI events in a
# buffer it reserved for far fewer, which then grew on the audio thread; and it did not mark choice
# parameters as lists, so hosts that build a menu from the entries' texts offered none. The target
# compiles a mended copy of the wrapper in place of JUCE's.
include("${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake")

function(parlotron_patch_juce_vst3_wrapper target)
    parlotron_juce_patch_begin("juce_audio_processors/format_types/juce_VST3Common.h")

    # The input mapping is copied, a std::vector inside, for every bus on every block: take it by reference.
    parlotron_juce_patch_replace_once("const auto mapping = map[busIndex];" "const auto& mapping = map[busIndex];")

    # Some hosts (Ardour 7 with a mono track) negotiate a mono input and then pass both buffers of the
    # stereo bus; the wrapper answered with silence. An input bus may carry more buffers than were
    # negotiated: the first ones are the negotiated channels. Outputs stay exact.
    parlotron_juce_patch_replace_once("const std::vector<DynamicChannelMapping>& map)\n{\n    if ((size_t) std::distance (first, last) > map.size())"
                                      "const std::vector<DynamicChannelMapping>& map, bool isInput)\n{\n    if ((size_t) std::distance (first, last) > map.size())")
    parlotron_juce_patch_replace_once("std::any_of (busPtr, busPtr + it->numChannels, [] (auto* ptr) { return ptr == nullptr; });"
                                      "std::any_of (busPtr, busPtr + jmin ((int) mapIterator->size(), (int) it->numChannels), [] (auto* ptr) { return ptr == nullptr; });\n        const auto channelCountIsUsable = isInput ? (int) mapIterator->size() <= (int) it->numChannels\n                                                  : (int) mapIterator->size() == (int) it->numChannels;")
    parlotron_juce_patch_replace_once("(anyChannelIsNull || (int) mapIterator->size() != it->numChannels)"
                                      "(anyChannelIsNull || ! channelCountIsUsable)")
    parlotron_juce_patch_replace_once("validateLayouts<FloatType> (data.inputs, data.inputs + vstInputs, inputMap)"
                                      "validateLayouts<FloatType> (data.inputs, data.inputs + vstInputs, inputMap, true)")
    parlotron_juce_patch_replace_once("validateLayouts<FloatType> (data.outputs, data.outputs + vstOutputs, *outputMap)"
                                      "validateLayouts<FloatType> (data.outputs, data.outputs + vstOutputs, *outputMap, false)")
    parlotron_juce_patch_end()

    # Searched before the system modules, so the wrapper's #include <juce_audio_processors/...> finds the copy.
    target_include_directories(${target} BEFORE PRIVATE "${PARLOTRON_JUCE_PATCHED_ROOT}")

    set(wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    parlotron_juce_patch_begin("${wrapper}")

    # The copy lives elsewhere: its own helpers are found through the module path instead.
    parlotron_juce_patch_replace_once("#include \"../utility/juce_CheckSettingMacros.h\"\n#include \"../utility/juce_IncludeSystemHeaders.h\"\n#include \"../utility/juce_IncludeModuleHeaders.h\"\n#include \"../utility/juce_WindowsHooks.h\"\n#include \"../utility/juce_LinuxMessageThread.h\"\n"
                                      "#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>\n#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>\n#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>\n#include <juce_audio_plugin_client/utility/juce_WindowsHooks.h>\n#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>\n")

    # Beside the host's own events, each of the 16 x 130 hidden MIDI-controller parameters may become
    # one event (a controller message: 3 bytes, stored with a position and a size) in every block.
    parlotron_juce_patch_replace_once("        midiBuffer.ensureSize (2048);\n"
                                      "        midiBuffer.ensureSize (2048 + (size_t) (16 * Vst::kCountCtrlNumber) * (sizeof (juce::int32) + sizeof (juce::uint16) + 3));\n")

    # Hosts offer a parameter marked as a list as a menu of its steps' texts; without the mark they
    # show a choice as a bare number.
    parlotron_juce_patch_replace_once("            if (isBypassParameter)\n                info.flags |= Vst::ParameterInfo::kIsBypass;\n"
                                      "            if (isBypassParameter)\n                info.flags |= Vst::ParameterInfo::kIsBypass;\n\n            if (info.stepCount > 0 && ! param.isBoolean() && ! param.getAllValueStrings().isEmpty())\n                info.flags |= Vst::ParameterInfo::kIsList;\n")

    parlotron_juce_patch_end()
    parlotron_juce_use_patched_client(${target} VST3 "${wrapper}")
endfunction()
