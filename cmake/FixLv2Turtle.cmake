# Corrects the Turtle that JUCE 7.0.5's LV2 helper writes into the bundle, so that hosts label and list
# the plug-in properly. Safe to run any number of times.
#   cmake -D BUNDLE=<path to the .lv2 folder> -P FixLv2Turtle.cmake
#
# - Discrete parameters: the helper places the scale points on 0..1 while the parameter's range is
#   its plain one (a choice's index range), so hosts find every entry but the first at the wrong value.
#   Scale point k is moved to minimum + k when the range has exactly one whole step per point.
# - The helper lists every program as a preset; a program without a name is a blank entry in the
#   host's preset menu that does nothing, so it is dropped.
# - The maintainer's e-mail is written as a bare address, which resolves to a file next to the
#   bundle; it becomes a mailto: address.
# - The plug-in's version is written only in dsp.ttl; hosts read it from the manifest, where LV2 wants
#   it, to know the version without loading the description. It is copied there.
cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "FixLv2Turtle: BUNDLE='${BUNDLE}' is not a folder")
endif()

function(read_turtle name out_var)
    if(NOT EXISTS "${BUNDLE}/${name}")
        message(FATAL_ERROR "FixLv2Turtle: ${BUNDLE}/${name} is missing")
    endif()
    file(READ "${BUNDLE}/${name}" text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(write_turtle_if_changed name text)
    file(READ "${BUNDLE}/${name}" current)
    if(NOT current STREQUAL text)
        file(WRITE "${BUNDLE}/${name}" "${text}")
    endif()
endfunction()

# The number written after the last "<property> " in text, or "" when there is none.
function(last_number_after text property out_var)
    set(${out_var} "" PARENT_SCOPE)
    string(FIND "${text}" "${property} " at REVERSE)
    if(at EQUAL -1)
        return()
    endif()
    string(LENGTH "${property} " skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${text}" ${at} 40 tail)
    if(tail MATCHES "^([-+0-9.eE]+)")
        set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
endfunction()

# Rewrites every "rdf:value <number>" in points to first, first + 1, ... in order.
function(number_scale_points points first out_var)
    set(result "")
    set(rest "${points}")
    set(value ${first})
    while(TRUE)
        string(FIND "${rest}" "rdf:value " at)
        if(at EQUAL -1)
            break()
        endif()
        math(EXPR at "${at} + 10")
        string(SUBSTRING "${rest}" 0 ${at} head)
        string(SUBSTRING "${rest}" ${at} -1 rest)
        string(REGEX REPLACE "^[-+0-9.eE]+" "" rest "${rest}")
        string(APPEND result "${head}${value}")
        math(EXPR value "${value} + 1")
    endwhile()
    set(${out_var} "${result}${rest}" PARENT_SCOPE)
endfunction()

read_turtle(dsp.ttl dsp)
set(fixed "")
set(rest "${dsp}")
while(TRUE)
    string(FIND "${rest}" "\tlv2:scalePoint " at)
    if(at EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${at} head)
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "] .\n" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "FixLv2Turtle: unterminated scale point list in ${BUNDLE}/dsp.ttl")
    endif()
    math(EXPR end "${end} + 4")
    string(SUBSTRING "${rest}" 0 ${end} points)
    string(SUBSTRING "${rest}" ${end} -1 rest)

    # The statement's range precedes its scale points.
    last_number_after("${head}" "lv2:minimum" minimum)
    last_number_after("${head}" "lv2:maximum" maximum)
    string(REGEX MATCHALL "rdf:value " values "${points}")
    list(LENGTH values count)
    if(minimum MATCHES "^-?[0-9]+$" AND maximum MATCHES "^-?[0-9]+$")
        math(EXPR steps "${maximum} - ${minimum} + 1")
        if(steps EQUAL count)
            number_scale_points("${points}" ${minimum} points)
        endif()
    endif()
    string(APPEND fixed "${head}${points}")
endwhile()
string(APPEND fixed "${rest}")

string(REGEX REPLACE "foaf:mbox <([^:>]+)>" "foaf:mbox <mailto:\\1>" fixed "${fixed}")
write_turtle_if_changed(dsp.ttl "${fixed}")

last_number_after("${fixed}" "lv2:minorVersion" minor_version)
last_number_after("${fixed}" "lv2:microVersion" micro_version)
if(NOT minor_version MATCHES "^[0-9]+$" OR NOT micro_version MATCHES "^[0-9]+$")
    message(FATAL_ERROR "FixLv2Turtle: no lv2:minorVersion and lv2:microVersion in ${BUNDLE}/dsp.ttl")
endif()
set(plugin_see_also "\tlv2:binary <[^<>\n]*> ;\n\trdfs:seeAlso <dsp.ttl> \\.\n")

# A preset statement as the helper writes it, with an empty label, and the blank line after it.
set(unnamed_preset "<[^<>\n]*>\n\ta pset:Preset ;\n(\t[^\n]*;\n)*\trdfs:label \"\" ;\n(\t[^\n]*;\n)*\t[^\n]*\\.\n\n?")
foreach(name manifest.ttl presets.ttl)
    if(name STREQUAL "manifest.ttl" OR EXISTS "${BUNDLE}/${name}")
        read_turtle(${name} text)
        string(REGEX REPLACE "${unnamed_preset}" "" text "${text}")
        if(name STREQUAL "manifest.ttl" AND NOT text MATCHES "lv2:minorVersion")
            string(REGEX MATCH "${plugin_see_also}" statement_end "${text}")
            if(statement_end STREQUAL "")
                message(FATAL_ERROR "FixLv2Turtle: the plug-in's statement in ${BUNDLE}/manifest.ttl has an unknown form")
            endif()
            string(REPLACE "\trdfs:seeAlso <dsp.ttl> .\n"
                           "\tlv2:minorVersion ${minor_version} ;\n\tlv2:microVersion ${micro_version} ;\n\trdfs:seeAlso <dsp.ttl> .\n"
                           versioned "${statement_end}")
            string(REPLACE "${statement_end}" "${versioned}" text "${text}")
        endif()
        write_turtle_if_changed(${name} "${text}")
    endif()
endforeach()
