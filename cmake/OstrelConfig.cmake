# One interface target carries the language standard, the Qt macros and the
# warnings; every target of the project links it.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_AUTOMOC ON)
# Every library of the project is a shared library in one folder, so each
# process maps only the engines it uses (the action families are opened on
# first use, next to the catalogue library) and shares one copy of every
# process-wide object. Installed, they keep to one folder of their own
# (OstrelInstall.cmake), where each finds the others beside itself.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

option(OSTREL_WERROR "Treat warnings as errors" OFF)
set(OSTREL_SANITIZE "" CACHE STRING "Sanitizers to build with: address, thread or empty")

add_library(ostrel_config INTERFACE)
target_compile_features(ostrel_config INTERFACE cxx_std_20)
target_compile_definitions(ostrel_config INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    POINTERHOLDER_TRANSITION=4)
target_compile_options(ostrel_config INTERFACE
    -Wall -Wextra -Wpedantic
    -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor
    $<$<BOOL:${OSTREL_WERROR}>:-Werror>)

if(OSTREL_SANITIZE STREQUAL "address")
    target_compile_options(ostrel_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(ostrel_config INTERFACE -fsanitize=address,undefined)
elseif(OSTREL_SANITIZE STREQUAL "thread")
    target_compile_options(ostrel_config INTERFACE -fsanitize=thread)
    target_link_options(ostrel_config INTERFACE -fsanitize=thread)
    # Our tools that run during the build check only our own code, as the
    # tests do (scripts/test).
    set(OSTREL_TOOL_ENV
        "TSAN_OPTIONS=ignore_noninstrumented_modules=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/sanitizers/tsan.supp")
elseif(NOT OSTREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OSTREL_SANITIZE must be address, thread or empty")
endif()

# ostrel_add_library(<area> [SOURCES ...] [LIBS ...])
# Adds the shared library ostrel_<area> for one folder. Its headers are
# included as "<area>/header.h" from the folder's parent. Every symbol is
# visible; no export macro is needed.
function(ostrel_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "" INSTALL_RPATH "$ORIGIN")
    # Read-only: a library is mapped, never run.
    install(TARGETS ${target} LIBRARY DESTINATION "${OSTREL_INSTALL_LIBDIR}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/..")
    target_link_libraries(${target} PUBLIC ostrel_config ${ARG_LIBS})
    # Every library names the C library it runs on, also one that reaches it
    # only through the C++ runtime (the toolchain links "as needed" and would
    # leave it out): the package's tools expect each to.
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
    set_property(GLOBAL APPEND PROPERTY OSTREL_LIBRARIES ${target})
endfunction()
