# Every external library, found once and offered as an imported target.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Svg Concurrent Test Network)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp>=8.14)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat libavcodec libavfilter libavutil libswscale libswresample)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xfixes)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
# Synthetic key and pointer input, for the tests and benchmarks under an X server.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)

find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# LibreOfficeKit is headers only; the worker loads the office program at run time.
find_path(LOK_INCLUDE_DIR LibreOfficeKit/LibreOfficeKit.hxx PATH_SUFFIXES LibreOfficeKit/.. libreofficekit)
