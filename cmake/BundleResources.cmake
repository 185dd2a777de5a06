# Everything that ships in a Resources folder (factory presets, artwork) is first staged in one
# folder of the build, then mirrored to where each binary's resources-folder rule looks for it:
# Contents/Resources in the VST3 bundle, beside the binary in the LV2 bundle, beside the
# Standalone and beside parlotron-render.
set(PARLOTRON_STAGED_RESOURCES "${CMAKE_BINARY_DIR}/staged-resources")
file(MAKE_DIRECTORY "${PARLOTRON_STAGED_RESOURCES}")

# Depends on every producer that writes into the staged folder.
add_custom_target(parlotron-resources)

function(parlotron_stage_resources producer)
    add_dependencies(parlotron-resources ${producer})
endfunction()

# Target <target>-resources mirrors the staged folder into `destination` (a folder next to
# the built `target`); anything that needs a shipped binary with its resources depends on it.
function(parlotron_ship_resources target destination)
    add_custom_target(${target}-resources ALL
        COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${PARLOTRON_STAGED_RESOURCES}" "-DDESTINATION=${destination}"
                -P "${CMAKE_SOURCE_DIR}/cmake/MirrorFolder.cmake"
        VERBATIM)
    add_dependencies(${target}-resources parlotron-resources ${target})
endfunction()
