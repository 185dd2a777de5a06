# `cmake --install build` puts the plug-ins where Linux hosts scan, the Standalone and the render
# tool under lib/parlotron (each finds Resources beside itself) with commands in bin, and a desktop
# entry for the Standalone. `cpack -G DEB` packages the same tree under /usr.
include(GNUInstallDirs)

set(PARLOTRON_APP_INSTALL_DIR "lib/parlotron")

# The plug-in folders are chosen when installing, so `--prefix ~/.local` at install time counts too:
# a per-user prefix still puts the plug-ins in ~/.vst3 and ~/.lv2, where hosts look for a user.
foreach(format VST3 LV2)
    if(TARGET ${PROJECT_NAME}_${format})
        string(TOLOWER "${format}" folder)
        get_target_property(bundle ${PROJECT_NAME}_${format} JUCE_PLUGIN_ARTEFACT_FILE)
        install(CODE "
            if(CMAKE_INSTALL_PREFIX STREQUAL \"\$ENV{HOME}/.local\" AND NOT \"\$ENV{HOME}\" STREQUAL \"\")
                set(plugin_dir \"\$ENV{HOME}/.${folder}\")
            else()
                set(plugin_dir \"\${CMAKE_INSTALL_PREFIX}/lib/${folder}\")
            endif()
            file(INSTALL DESTINATION \"\${plugin_dir}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS FILES \"${bundle}\")
        " COMPONENT plugins)
    endif()
endforeach()

set(standalone_name "${PRODUCT_NAME}")
if(TARGET ${PROJECT_NAME}_Standalone)
    install(PROGRAMS "$<TARGET_FILE:${PROJECT_NAME}_Standalone>" DESTINATION "${PARLOTRON_APP_INSTALL_DIR}" COMPONENT plugins)
endif()
install(TARGETS parlotron-render RUNTIME DESTINATION "${PARLOTRON_APP_INSTALL_DIR}" COMPONENT plugins)
# The Standalone's and the tool's resources folder (artwork and factory presets).
install(DIRECTORY "${PARLOTRON_STAGED_RESOURCES}/" DESTINATION "${PARLOTRON_APP_INSTALL_DIR}/Resources" COMPONENT plugins)

# Commands in bin are relative links, so the programs still find Resources beside their real path
# under any prefix or DESTDIR.
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"../${PARLOTRON_APP_INSTALL_DIR}/${standalone_name}\" \"\${bin}/parlotron\" SYMBOLIC)
    file(CREATE_LINK \"../${PARLOTRON_APP_INSTALL_DIR}/parlotron-render\" \"\${bin}/parlotron-render\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/parlotron, \${bin}/parlotron-render\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/parlotron\"
                                             \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/parlotron-render\")
" COMPONENT plugins)

install(FILES "${CMAKE_SOURCE_DIR}/packaging/parlotron.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT plugins)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/parlotron.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT plugins)
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/parlotron" COMPONENT plugins)

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "parlotron")
set(CPACK_PACKAGE_VENDOR "${COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${COMPANY_NAME} <${COMPANY_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time talkbox for voice and MIDI (VST3, LV2, Standalone)")
set(CPACK_PACKAGE_DESCRIPTION "A talkbox that makes its own synthesiser speak with the vowels of a voice, followed by sibilance restore, vowel filter, pitch and formant shifter, EQ, saturation, compressor and reverb.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${COMPANY_WEBSITE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# JUCE opens the X11 libraries when a window first appears and JACK when asked to, so the linker cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libfreetype6, libfontconfig1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
