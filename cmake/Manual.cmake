# The burger menu's two web pages. Left empty, they open the short manual and help page that ship in
# every Resources folder; set them to send users to pages on the web instead.
set(PARLOTRON_MANUAL_URL "" CACHE STRING "Address the menu's \"Manual\" entry opens (empty: the bundled manual)")
set(PARLOTRON_HELP_URL "" CACHE STRING "Address the menu's \"Help\" entry opens (empty: the bundled help page)")

# Only the file that reads them is recompiled when they change.
set_source_files_properties("${CMAKE_SOURCE_DIR}/Source/GUI/WebPages.cpp" PROPERTIES COMPILE_DEFINITIONS
    "PARLOTRON_MANUAL_URL=\"${PARLOTRON_MANUAL_URL}\";PARLOTRON_HELP_URL=\"${PARLOTRON_HELP_URL}\"")

# The pages are staged by parlotron-manual, which fills their control table and latency figures from the
# plug-in, so that the shipped text follows every change to a parameter or to the latency.
file(GLOB PARLOTRON_MANUAL_PAGES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Resources/Manual/*")
set(manual_stamp "${CMAKE_BINARY_DIR}/manual.stamp")
add_custom_command(OUTPUT "${manual_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${PARLOTRON_STAGED_RESOURCES}/Manual"
    COMMAND parlotron-manual "${CMAKE_SOURCE_DIR}/Resources/Manual" "${PARLOTRON_STAGED_RESOURCES}/Manual"
    COMMAND "${CMAKE_COMMAND}" -E touch "${manual_stamp}"
    DEPENDS ${PARLOTRON_MANUAL_PAGES} parlotron-manual
    COMMENT "Writing the manual"
    VERBATIM)
add_custom_target(parlotron-manual-pages DEPENDS "${manual_stamp}")
parlotron_stage_resources(parlotron-manual-pages)
