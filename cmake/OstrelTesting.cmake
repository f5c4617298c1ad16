include(GoogleTest)

# ostrel_add_test(<area> SOURCES ... LIBS ... [LABELS ...] [X11] [TIMEOUT seconds]
#                 [PROCESSORS n] [NOT_UNDER_TSAN regex])
# One test executable per area, linked against the libraries under test.
# Tests run on Qt's offscreen platform unless X11 is given; X11 tests run under
# the X server that scripts/test starts. PROCESSORS tells CTest how many of its
# parallel slots a test keeps busy (default 1). The tests whose names match
# NOT_UNDER_TSAN also get the label "notsan": the thread sanitizer's run
# leaves them out (the call says why). The tests whose names match
# OWNS_BUS_NAMES own well-known names on the one session bus that scripts/test
# starts for the whole run (fake file managers, portals, phones), or need those
# names free: they never run at once, wherever they are declared.
function(ostrel_add_test area)
    cmake_parse_arguments(ARG "X11" "TIMEOUT;PROCESSORS;NOT_UNDER_TSAN;OWNS_BUS_NAMES" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    set(target test_${area})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ostrel_testsupport ${ARG_LIBS})
    set(labels ${area} ${ARG_LABELS})
    # X11 tests share one pointer and keyboard: they never run at once.
    set(locks "")
    if(ARG_X11)
        set(env "OSTREL_TEST_X11=1")
        set(locks xserver)
    else()
        set(env "QT_QPA_PLATFORM=offscreen")
    endif()
    list(APPEND env "OSTREL_NO_TELEMETRY=1" "OSTREL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${target}_TESTS)
    # The discovered tests get their properties from a script CTest runs after
    # discovery: list-valued properties (several labels, the environment) do
    # not survive gtest_discover_tests' own PROPERTIES in CMake 3.25.
    set(properties "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
    set(lock "")
    if(locks)
        set(lock "RESOURCE_LOCK ${locks}")
    endif()
    file(WRITE "${properties}"
        "if(${target}_TESTS)\n"
        "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
        "    LABELS \"${labels}\"\n"
        "    ENVIRONMENT \"${env}\"\n"
        "    TIMEOUT ${ARG_TIMEOUT}\n"
        "    PROCESSORS ${ARG_PROCESSORS}\n"
        "    ${lock})\n")
    if(ARG_NOT_UNDER_TSAN)
        file(APPEND "${properties}"
            "  foreach(name IN LISTS ${target}_TESTS)\n"
            "    if(name MATCHES \"${ARG_NOT_UNDER_TSAN}\")\n"
            "      set_tests_properties(\"\${name}\" PROPERTIES LABELS \"${labels};notsan\")\n"
            "    endif()\n"
            "  endforeach()\n")
    endif()
    if(ARG_OWNS_BUS_NAMES)
        set(buslock ${locks} sessionbus)
        file(APPEND "${properties}"
            "  foreach(name IN LISTS ${target}_TESTS)\n"
            "    if(name MATCHES \"${ARG_OWNS_BUS_NAMES}\")\n"
            "      set_tests_properties(\"\${name}\" PROPERTIES RESOURCE_LOCK \"${buslock}\")\n"
            "    endif()\n"
            "  endforeach()\n")
    endif()
    file(APPEND "${properties}" "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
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

# The floors, lowest first: foundation, platform, core, app. A library links,
# and a source of foundation or platform includes, nothing of a floor above
# its own; a core library never links Qt Widgets.
function(_ostrel_floor dir out)
    set(floor "")
    foreach(name IN ITEMS foundation platform core app)
        if(dir MATCHES "^${PROJECT_SOURCE_DIR}/${name}(/|$)")
            set(floor ${name})
        endif()
    endforeach()
    set(${out} "${floor}" PARENT_SCOPE)
endfunction()

function(ostrel_add_layering_check)
    get_property(libraries GLOBAL PROPERTY OSTREL_LIBRARIES)
    set(report "")
    foreach(lib IN LISTS libraries)
        get_target_property(dir ${lib} SOURCE_DIR)
        _ostrel_floor("${dir}" floor)
        _ostrel_link_closure(${lib} closure)
        set(ours "")
        set(widgets "")
        foreach(item IN LISTS closure)
            if(TARGET ${item} AND NOT item STREQUAL lib AND item MATCHES "^ostrel_")
                get_target_property(type ${item} TYPE)
                if(NOT type STREQUAL "INTERFACE_LIBRARY")
                    get_target_property(itemdir ${item} SOURCE_DIR)
                    _ostrel_floor("${itemdir}" itemfloor)
                    list(APPEND ours "${item}@${itemfloor}")
                endif()
            elseif(item MATCHES "Widgets")
                set(widgets "Widgets")
            endif()
        endforeach()
        list(JOIN ours "," ours)
        string(APPEND report "${lib}@${floor}|${ours}|${widgets}\n")
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/floor-links.txt" "${report}")
    add_test(NAME layering.floorsLinkAndIncludeOnlyBelow
        COMMAND ${CMAKE_COMMAND} -DREPORT=${CMAKE_BINARY_DIR}/floor-links.txt -DSOURCE=${PROJECT_SOURCE_DIR}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering.floorsLinkAndIncludeOnlyBelow PROPERTIES LABELS "layering")
endfunction()
