# Every external library, found once and offered as an imported target.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Svg Concurrent Test Network)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# GCC's OpenMP, for the tests of how our programs meet its runtime (Tesseract's).
find_package(OpenMP REQUIRED COMPONENTS CXX)

pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp>=8.14)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat libavcodec libavfilter libavutil libswscale libswresample)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET poppler-glib)
# The bidirectional algorithm, for reading right-to-left text out of PDF pages.
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xfixes)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-xfixes)
# Synthetic key and pointer input, for the tests and benchmarks under an X server.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
# The tests read windows' shapes.
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)

# OpenCV's DNN module runs the background removal model. Debian's
# libopencv-*-dev packages ship neither a pkg-config file nor a CMake package
# for single modules, so the target is put together here; its headers are
# system headers (they do not build cleanly with our warnings).
find_path(OPENCV_INCLUDE_DIR opencv2/dnn.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_DNN_LIBRARY opencv_dnn REQUIRED)
add_library(ostrel_opencv INTERFACE IMPORTED)
target_include_directories(ostrel_opencv SYSTEM INTERFACE "${OPENCV_INCLUDE_DIR}")
target_link_libraries(ostrel_opencv INTERFACE "${OPENCV_DNN_LIBRARY}" "${OPENCV_CORE_LIBRARY}")

# Where scripts/install-model puts the background removal model; the
# application also looks in the user's and the system's data folders.
set(OSTREL_MODEL_DIR "/usr/local/share/OstrelTools/models" CACHE PATH "Folder of the background removal model")

find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# LibreOfficeKit is headers only; the worker loads the office program at run time.
find_path(LOK_INCLUDE_DIR LibreOfficeKit/LibreOfficeKit.hxx PATH_SUFFIXES LibreOfficeKit/.. libreofficekit)
