include(GoogleTest)

# ostrel_add_test(<area> SOURCES ... LIBS ... [X11] [LABEL <label>])
# One test executable per area, linked against the libraries under test,
# labelled with the area unless LABEL names another label. Tests run on Qt's
# offscreen platform unless X11 is given; X11 tests run under the X server
# that scripts/test starts.
function(ostrel_add_test area)
    cmake_parse_arguments(ARG "X11" "LABEL" "SOURCES;LIBS" ${ARGN})
    set(target test_${area})
    set(label ${area})
    if(ARG_LABEL)
        set(label ${ARG_LABEL})
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ostrel_testsupport ${ARG_LIBS})
    # gtest_discover_tests cannot pass list-valued properties on (CMake 3.25
    # drops everything after a list's first entry), so every property here is
    # a single value. The test main sets the rest of the environment itself.
    if(ARG_X11)
        # X11 tests share one pointer and keyboard: they never run at once.
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${label} ENVIRONMENT OSTREL_TEST_X11=1 TIMEOUT 300 RESOURCE_LOCK xserver)
    else()
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${label} ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300)
    endif()
endfunction()

# A core library must never link Qt Widgets, directly or through another target.
function(_ostrel_link_closure target out)
    set(seen "")
    set(todo ${target})
    while(todo)
        list(POP_FRONT todo current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(TARGET ${current})
            get_target_property(aliased ${current} ALIASED_TARGET)
            if(aliased)
                list(APPEND todo ${aliased})
            endif()
            get_target_property(libs ${current} LINK_LIBRARIES)
            get_target_property(ilibs ${current} INTERFACE_LINK_LIBRARIES)
            foreach(lib IN LISTS libs ilibs)
                if(lib AND NOT lib MATCHES "-NOTFOUND$" AND NOT lib MATCHES "^\\$<")
                    list(APPEND todo ${lib})
                endif()
            endforeach()
        endif()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(ostrel_add_layering_check)
    get_property(libraries GLOBAL PROPERTY OSTREL_LIBRARIES)
    set(report "")
    foreach(lib IN LISTS libraries)
        get_target_property(dir ${lib} SOURCE_DIR)
        if(dir MATCHES "/core/")
            _ostrel_link_closure(${lib} closure)
            string(APPEND report "${lib}: ${closure}\n")
        endif()
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/core-links.txt" "${report}")
    add_test(NAME layering.coreLinksNoWidgets
        COMMAND ${CMAKE_COMMAND} -DREPORT=${CMAKE_BINARY_DIR}/core-links.txt
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckCoreLinks.cmake)
    set_tests_properties(layering.coreLinksNoWidgets PROPERTIES LABELS "layering")
endfunction()
