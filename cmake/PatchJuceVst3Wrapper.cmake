# JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping, a std::vector inside, on every
# block, so the host's audio thread allocates. The VST3 target compiles a build-tree copy of the
# header that holds that loop, taking the mapping by reference; the system copy stays untouched.
function(parlotron_patch_juce_vst3_wrapper target)
    get_target_property(modules_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(header "juce_audio_processors/format_types/juce_VST3Common.h")
    set(original "${modules_dir}/${header}")
    set(patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set(patched "${patched_root}/${header}")

    file(READ "${original}" text)
    set(per_block_copy "            const auto mapping = map[busIndex];\n")
    set(by_reference "            const auto& mapping = map[busIndex];\n")

    string(REPLACE "${per_block_copy}" "" without "${text}")
    string(LENGTH "${text}" length_before)
    string(LENGTH "${without}" length_after)
    string(LENGTH "${per_block_copy}" length_line)
    math(EXPR occurrences "(${length_before} - ${length_after}) / ${length_line}")
    if(NOT occurrences EQUAL 1)
        message(FATAL_ERROR "${original}: expected the per-block mapping copy once, found it ${occurrences} times; "
                            "check whether this JUCE still needs the patch in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    string(REPLACE "${per_block_copy}" "${by_reference}" text "${text}")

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
