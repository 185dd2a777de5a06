# cmake -DSOURCE=<dir> -DDESTINATION=<dir> -P MirrorFolder.cmake
# Makes DESTINATION hold exactly the files of SOURCE; unchanged files are not rewritten.
cmake_minimum_required(VERSION 3.22)
file(GLOB_RECURSE wanted RELATIVE "${SOURCE}" "${SOURCE}/*")
file(MAKE_DIRECTORY "${DESTINATION}")
file(GLOB_RECURSE present RELATIVE "${DESTINATION}" "${DESTINATION}/*")
foreach(f IN LISTS present)
    if(NOT f IN_LIST wanted)
        file(REMOVE "${DESTINATION}/${f}")
    endif()
endforeach()
foreach(f IN LISTS wanted)
    # file(COPY) keeps time stamps and skips files whose stamps already match.
    get_filename_component(dir "${DESTINATION}/${f}" DIRECTORY)
    file(COPY "${SOURCE}/${f}" DESTINATION "${dir}")
endforeach()
