# The Debian package: `cpack -G DEB` in a build tree makes
# ostreltools_<version>_<architecture>.deb of the install tree, under /usr.
# Its Depends come from the programs and libraries themselves
# (dpkg-shlibdeps); the desktop entry, the icons and the AppStream file are
# registered by the desktop's own packages' triggers, so the package needs no
# scripts of its own. The background removal model is not in the package:
# scripts/install-model puts it where the installed program looks.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ostreltools")
set(CPACK_PACKAGE_VENDOR "OstrelTools")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drag files, hold a key, drop on an action")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Release builds keep their symbol tables; a package ships without them.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREL_PACKAGE_MAINTAINER}")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "While files are dragged anywhere on an X11 desktop and a bound key
combination is held, a wheel of actions opens around the pointer: dropping
on a petal converts, processes, shares or downloads. Source files are never
modified. The tray menu opens the same wheel on the clipboard or on a part
of the screen; a download manager and a floating drop target come with it.
The interface is in English and Arabic.")
if(NOT OSTREL_WEBSITE STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OSTREL_WEBSITE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the actions reach at run time rather than link: the office suite for
# documents, the recognition languages of the interface, PDF fonts, the mail
# composer and file opener, the interface's Arabic face, the event sounds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-writer-nogui, tesseract-ocr-eng, tesseract-ocr-ara, poppler-data, xdg-utils, fonts-noto-core, sound-theme-freedesktop")
# Sending to a phone, and the handwriting faces of typed signatures.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "kdeconnect, fonts-hosny-amiri, fonts-sil-scheherazade, fonts-dancingscript")

include(CPack)
