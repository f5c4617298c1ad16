# Where `cmake --install` puts things, relative to the prefix. The tree is
# relocatable: every program finds its libraries, and the document worker,
# through paths relative to its own folder, so the whole tree may be moved or
# installed under any prefix.
set(OSTREL_INSTALL_BINDIR "bin")
# Private libraries (and the document worker), kept out of the system's
# library path: nothing outside this application links them.
set(OSTREL_INSTALL_LIBDIR "lib/ostreltools")
set(OSTREL_INSTALL_DATADIR "share")
set(OSTREL_INSTALL_DOCDIR "share/doc/ostreltools")

# The application's id on the desktop: the desktop entry's and the icon's
# name (the program sets the same as its desktop file name).
set(OSTREL_APP_ID "ostreltools")
# Who the package and its changelog name as maintainer.
set(OSTREL_PACKAGE_MAINTAINER "OstrelTools <packages@ostreltools.app>" CACHE STRING
    "Who the Debian package names as its maintainer (name <address>)")

# The AppStream component's id: the operator's domain, reversed.
set(OSTREL_METAINFO_ID "app.ostreltools.OstrelTools")

file(RELATIVE_PATH OSTREL_BIN_TO_LIBDIR
    "/prefix/${OSTREL_INSTALL_BINDIR}" "/prefix/${OSTREL_INSTALL_LIBDIR}")

# The release date (OSTREL_RELEASE_DATE, YYYY-MM-DD) as Debian's changelog
# writes it: "Thu, 17 Dec 2026 00:00:00 +0000".
function(_ostrel_changelog_date out)
    if(NOT OSTREL_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-0*([1-9][0-9]?)-0*([1-9][0-9]?)$")
        message(FATAL_ERROR "OSTREL_RELEASE_DATE must read YYYY-MM-DD, not \"${OSTREL_RELEASE_DATE}\"")
    endif()
    set(y ${CMAKE_MATCH_1})
    set(m ${CMAKE_MATCH_2})
    set(d ${CMAKE_MATCH_3})
    # Days since 1970-01-01 of a proleptic Gregorian date, years counted
    # from March so that the leap day ends a year.
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR mp "${m} + 9")
    else()
        math(EXPR mp "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR days "${era} * 146097 + ${doe} - 719468")
    math(EXPR epoch "${days} * 86400")
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ostrel_install_program(<target> [DESTINATION <dir>])
# Installs a program of the application; its libraries are found from its
# own folder. The default destination is the programs' folder.
function(ostrel_install_program target)
    cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
    if(NOT ARG_DESTINATION)
        set(ARG_DESTINATION "${OSTREL_INSTALL_BINDIR}")
    endif()
    file(RELATIVE_PATH to_libs "/prefix/${ARG_DESTINATION}" "/prefix/${OSTREL_INSTALL_LIBDIR}")
    if(to_libs STREQUAL "")
        set(rpath "$ORIGIN")
    else()
        set(rpath "$ORIGIN/${to_libs}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
    install(TARGETS ${target} RUNTIME DESTINATION "${ARG_DESTINATION}")
endfunction()

# The desktop's view of the application: the desktop entry (the launcher and
# the "ostreltools:" link handler), the brand mark as themed icons, the
# AppStream description, and the documents a package carries.
function(ostrel_install_desktop_files)
    set(desktop_in "${PROJECT_SOURCE_DIR}/resources/desktop/${OSTREL_APP_ID}.desktop.in")
    set(metainfo_in "${PROJECT_SOURCE_DIR}/resources/desktop/${OSTREL_APP_ID}.metainfo.xml.in")
    set(out "${CMAKE_BINARY_DIR}/share")

    # The installed entry starts the program by name and names the themed
    # icon; scripts/install-desktop-entry fills the same template with a
    # build tree's absolute paths.
    set(OSTREL_DESKTOP_EXEC "${OSTREL_APP_ID}")
    set(OSTREL_DESKTOP_ICON "${OSTREL_APP_ID}")
    configure_file("${desktop_in}" "${out}/applications/${OSTREL_APP_ID}.desktop" @ONLY)
    install(FILES "${out}/applications/${OSTREL_APP_ID}.desktop" DESTINATION "${OSTREL_INSTALL_DATADIR}/applications")

    set(OSTREL_METAINFO_HOMEPAGE "")
    if(NOT OSTREL_WEBSITE STREQUAL "")
        set(OSTREL_METAINFO_HOMEPAGE "  <url type=\"homepage\">${OSTREL_WEBSITE}</url>\n")
    endif()
    configure_file("${metainfo_in}" "${out}/metainfo/${OSTREL_METAINFO_ID}.metainfo.xml" @ONLY)
    install(FILES "${out}/metainfo/${OSTREL_METAINFO_ID}.metainfo.xml" DESTINATION "${OSTREL_INSTALL_DATADIR}/metainfo")

    # The brand mark: the vector original, and pictures of the usual sizes
    # drawn from it by the same renderer the application draws it with.
    set(icons "${OSTREL_INSTALL_DATADIR}/icons/hicolor")
    install(FILES "${PROJECT_SOURCE_DIR}/resources/brandmark.svg"
        DESTINATION "${icons}/scalable/apps" RENAME "${OSTREL_APP_ID}.svg")
    set(sizes 16 22 24 32 48 64 128 256 512)
    set(pngs "")
    foreach(size IN LISTS sizes)
        list(APPEND pngs "${out}/icons/hicolor/${size}x${size}/apps/${OSTREL_APP_ID}.png")
        install(FILES "${out}/icons/hicolor/${size}x${size}/apps/${OSTREL_APP_ID}.png"
            DESTINATION "${icons}/${size}x${size}/apps")
    endforeach()
    add_custom_command(OUTPUT ${pngs}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${OSTREL_TOOL_ENV}
                $<TARGET_FILE:ostrel-icons> "${PROJECT_SOURCE_DIR}/resources/brandmark.svg"
                "${out}/icons/hicolor" "${OSTREL_APP_ID}" ${sizes}
        DEPENDS ostrel-icons "${PROJECT_SOURCE_DIR}/resources/brandmark.svg"
        COMMENT "Drawing the application's icons"
        VERBATIM)
    add_custom_target(ostrel_icons ALL DEPENDS ${pngs})

    # The licence, and the release history in the form Debian's tools read.
    install(FILES "${PROJECT_SOURCE_DIR}/cmake/package/copyright" DESTINATION "${OSTREL_INSTALL_DOCDIR}")
    _ostrel_changelog_date(OSTREL_CHANGELOG_DATE)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/changelog.in" "${out}/changelog" @ONLY)
    add_custom_command(OUTPUT "${out}/changelog.gz"
        COMMAND gzip -9 -n -k -f "${out}/changelog"
        DEPENDS "${out}/changelog"
        VERBATIM)
    add_custom_target(ostrel_changelog ALL DEPENDS "${out}/changelog.gz")
    install(FILES "${out}/changelog.gz" DESTINATION "${OSTREL_INSTALL_DOCDIR}")
endfunction()
