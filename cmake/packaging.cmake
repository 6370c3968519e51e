# Installable releases from one version number: a Debian package on Linux,
# a zip on Windows. `cmake --build --preset <preset> --target package`.

set(CPACK_PACKAGE_NAME "tamblet")
set(CPACK_PACKAGE_VENDOR "The Tamblet authors")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/packages")

if(WIN32)
    set(CPACK_GENERATOR "ZIP")
    set(CPACK_PACKAGE_FILE_NAME "Tamblet-${PROJECT_VERSION}-win64")
    # Text files with Windows' line ends (CR LF), as Notepad and every Windows reader expect them.
    function(install_windows_text source destination name)
        file(READ "${source}" content)
        string(REPLACE "\r\n" "\n" content "${content}")
        string(REPLACE "\n" "\r\n" content "${content}")
        set(copy "${CMAKE_BINARY_DIR}/windows-texts/${destination}/${name}")
        file(WRITE "${copy}" "${content}")
        install(FILES "${copy}" DESTINATION "${destination}")
    endfunction()
    install_windows_text("${PROJECT_SOURCE_DIR}/data/windows/README.txt" . README.txt)
    install_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" . LICENSE.txt)
    # The licences of the libraries built into the programs, and where their sources come from.
    set(licenses "${PROJECT_SOURCE_DIR}/build/windows-deps/prefix/licenses")
    file(GLOB_RECURSE license_files RELATIVE "${licenses}" "${licenses}/*")
    foreach(relative IN LISTS license_files)
        get_filename_component(folder "${relative}" DIRECTORY)
        get_filename_component(name "${relative}" NAME)
        install_windows_text("${licenses}/${relative}" "licenses/${folder}" "${name}")
    endforeach()
else()
    set(CPACK_GENERATOR "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")  # tamblet_<version>_amd64.deb
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tamblet authors <authors@tamblet.org>")
    set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tamblet.org/")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The synopsis is the summary above; this is the extended description (CPack indents it).
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack and pack the sound containers of Company of Heroes")
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Company of Heroes keeps every sound in a .smf container: an ordinary WAVE or
MP3 file behind a small header. Tamblet unpacks all containers of the game's
sound folder into plain .wav and .mp3 files in a tree that mirrors the game's,
and packs a .wav back into a container with the .bsc descriptor that carries
its name, ready for a mod.

The package holds the window (Tamblet) and the command line (tamblet-cli),
which also tells what each container holds and converts several files at once.")

    set(doc share/doc/tamblet)
    install(FILES data/debian/copyright README.md DESTINATION ${doc})
    install(FILES data/org.tamblet.Tamblet.metainfo.xml DESTINATION share/metainfo)
    # Debian wants the manual page and the changelog compressed, reproducibly.
    find_program(GZIP gzip REQUIRED)
    foreach(source IN ITEMS data/tamblet-cli.1 data/Tamblet.1 data/debian/changelog)
        get_filename_component(name "${source}" NAME)
        add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/${name}.gz"
            COMMAND ${GZIP} -9n -c "${PROJECT_SOURCE_DIR}/${source}" > "${CMAKE_BINARY_DIR}/${name}.gz"
            DEPENDS "${PROJECT_SOURCE_DIR}/${source}" VERBATIM)
        list(APPEND compressed "${CMAKE_BINARY_DIR}/${name}.gz")
    endforeach()
    add_custom_target(compressed_docs ALL DEPENDS ${compressed})
    install(FILES "${CMAKE_BINARY_DIR}/tamblet-cli.1.gz" "${CMAKE_BINARY_DIR}/Tamblet.1.gz" DESTINATION share/man/man1)
    install(FILES "${CMAKE_BINARY_DIR}/changelog.gz" DESTINATION ${doc})
endif()

include(CPack)
