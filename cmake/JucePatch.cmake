# Mends to JUCE 7.0.5 sources: a target compiles a mended build-tree copy of a JUCE file, and the
# system JUCE stays untouched. Each edit names text that must occur exactly once, so a JUCE that
# changed there fails loudly at configure time.
#
#   parlotron_juce_patch_begin(<file relative to the modules folder>)
#   parlotron_juce_patch_replace_once(<text> <replacement>)   # any number of times
#   parlotron_juce_patch_end()
#
# The copy lands at the same relative path under PARLOTRON_JUCE_PATCHED_ROOT.

set(PARLOTRON_JUCE_PATCHED_ROOT "${CMAKE_BINARY_DIR}/juce-patched")

function(parlotron_juce_patch_begin relative)
    get_target_property(modules_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules_dir}/${relative}")
    file(READ "${original}" text)
    set(patch_relative "${relative}" PARENT_SCOPE)
    set(patch_original "${original}" PARENT_SCOPE)
    set(patch_text "${text}" PARENT_SCOPE)
endfunction()

function(parlotron_juce_patch_replace_once before after)
    string(REPLACE "${before}" "" without "${patch_text}")
    string(LENGTH "${patch_text}" length_before)
    string(LENGTH "${without}" length_after)
    string(LENGTH "${before}" length_needle)
    math(EXPR occurrences "(${length_before} - ${length_after}) / ${length_needle}")
    if(NOT occurrences EQUAL 1)
        message(FATAL_ERROR "${patch_original}: expected \"${before}\" once, found it ${occurrences} times; "
                            "check whether this JUCE still needs the mends in ${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
    endif()
    string(REPLACE "${before}" "${after}" text "${patch_text}")
    set(patch_text "${text}" PARENT_SCOPE)
endfunction()

function(parlotron_juce_patch_end)
    # Rewritten only when it changes, so the file is not recompiled on every configure.
    set(patched "${PARLOTRON_JUCE_PATCHED_ROOT}/${patch_relative}")
    set(current "")
    if(EXISTS "${patched}")
        file(READ "${patched}" current)
    endif()
    if(NOT current STREQUAL patch_text)
        file(WRITE "${patched}" "${patch_text}")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_original}")
endfunction()

# Compiles target's plug-in client from a mended copy of the client's source: JUCE's own translation
# unit for the format includes the client by a relative path, so it is left out of the build (it is
# compiled by no other target that could need it) and the copy is compiled in its place.
function(parlotron_juce_use_patched_client target format client_relative)
    get_target_property(modules_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties("${modules_dir}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp"
        PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${PARLOTRON_JUCE_PATCHED_ROOT}/${client_relative}")
endfunction()
