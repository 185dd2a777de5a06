# Stages the factory presets (Resources/Presets/*.parl) into the shared staged folder, from where
# every format's Resources folder gets them.
file(GLOB PARLOTRON_FACTORY_PRESETS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Resources/Presets/*.parl")
list(SORT PARLOTRON_FACTORY_PRESETS)

# The list is a dependency of its own, rewritten only when it changes: a removed preset restages too.
set(factory_preset_list "${CMAKE_BINARY_DIR}/factory-presets.txt")
string(REPLACE ";" "\n" factory_preset_text "${PARLOTRON_FACTORY_PRESETS}")
file(CONFIGURE OUTPUT "${factory_preset_list}" CONTENT "${factory_preset_text}\n" @ONLY)

set(staged_presets "${PARLOTRON_STAGED_RESOURCES}/Presets")
set(factory_preset_stamp "${CMAKE_BINARY_DIR}/factory-presets.stamp")
set(copy_presets "")
if(PARLOTRON_FACTORY_PRESETS)
    set(copy_presets COMMAND "${CMAKE_COMMAND}" -E copy ${PARLOTRON_FACTORY_PRESETS} "${staged_presets}")
endif()

# Only the Presets subfolder is ours: other producers stage their own files beside it.
add_custom_command(OUTPUT "${factory_preset_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${staged_presets}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged_presets}"
    ${copy_presets}
    COMMAND "${CMAKE_COMMAND}" -E touch "${factory_preset_stamp}"
    DEPENDS ${PARLOTRON_FACTORY_PRESETS} "${factory_preset_list}"
    COMMENT "Staging the factory presets"
    VERBATIM)
add_custom_target(parlotron-factory-presets DEPENDS "${factory_preset_stamp}")
parlotron_stage_resources(parlotron-factory-presets)
