# Two faults of JUCE 7.0.5's VST3 wrapper live in the header that maps host buffers to JUCE's: an
# allocation on every block and silence for hosts that pass more input buffers than they negotiated.
# The VST3 target compiles a mended build-tree copy of that header; the system copy stays untouched.
function(parlotron_patch_juce_vst3_wrapper target)
    get_target_property(modules_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(header "juce_audio_processors/format_types/juce_VST3Common.h")
    set(original "${modules_dir}/${header}")
    set(patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set(patched "${patched_root}/${header}")

    file(READ "${original}" text)

    # Each edit names text that must occur exactly once, so a JUCE that changed here fails loudly.
    function(replace_once before after)
        string(REPLACE "${before}" "" without "${text}")
        string(LENGTH "${text}" length_before)
        string(LENGTH "${without}" length_after)
        string(LENGTH "${before}" length_needle)
        math(EXPR occurrences "(${length_before} - ${length_after}) / ${length_needle}")
        if(NOT occurrences EQUAL 1)
            message(FATAL_ERROR "${original}: expected \"${before}\" once, found it ${occurrences} times; "
                                "check whether this JUCE still needs the patch in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
        endif()
        string(REPLACE "${before}" "${after}" text "${text}")
        set(text "${text}" PARENT_SCOPE)
    endfunction()

    # The input mapping is copied, a std::vector inside, for every bus on every block: take it by reference.
    replace_once("const auto mapping = map[busIndex];" "const auto& mapping = map[busIndex];")

    # Some hosts (Ardour 7 with a mono track) negotiate a mono input and then pass both buffers of the
    # stereo bus; the wrapper answered with silence. An input bus may carry more buffers than were
    # negotiated: the first ones are the negotiated channels. Outputs stay exact.
    replace_once("const std::vector<DynamicChannelMapping>& map)\n{\n    if ((size_t) std::distance (first, last) > map.size())"
                 "const std::vector<DynamicChannelMapping>& map, bool isInput)\n{\n    if ((size_t) std::distance (first, last) > map.size())")
    replace_once("std::any_of (busPtr, busPtr + it->numChannels, [] (auto* ptr) { return ptr == nullptr; });"
                 "std::any_of (busPtr, busPtr + jmin ((int) mapIterator->size(), (int) it->numChannels), [] (auto* ptr) { return ptr == nullptr; });\n        const auto channelCountIsUsable = isInput ? (int) mapIterator->size() <= (int) it->numChannels\n                                                  : (int) mapIterator->size() == (int) it->numChannels;")
    replace_once("(anyChannelIsNull || (int) mapIterator->size() != it->numChannels)"
                 "(anyChannelIsNull || ! channelCountIsUsable)")
    replace_once("validateLayouts<FloatType> (data.inputs, data.inputs + vstInputs, inputMap)"
                 "validateLayouts<FloatType> (data.inputs, data.inputs + vstInputs, inputMap, true)")
    replace_once("validateLayouts<FloatType> (data.outputs, data.outputs + vstOutputs, *outputMap)"
                 "validateLayouts<FloatType> (data.outputs, data.outputs + vstOutputs, *outputMap, false)")

    # Rewritten only when it changes, so the wrapper is not recompiled on every configure.
    set(current "")
    if(EXISTS "${patched}")
        file(READ "${patched}" current)
    endif()
    if(NOT current STREQUAL text)
        file(WRITE "${patched}" "${text}")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${original}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")

    # Searched before the system modules, so the wrapper's #include <juce_audio_processors/...> finds the copy.
    target_include_directories(${target} BEFORE PRIVATE "${patched_root}")
endfunction()
