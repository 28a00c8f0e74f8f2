# relvex_add_test(NAME [XVFB] SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...])
# One Qt Test executable, registered with CTest. Tests run without a display (offscreen), or with
# XVFB on a virtual X server with the xcb platform, as a user's window would; they may read the
# read-only sample data beside the project (RELVEX_SHARED_DIR) and skip where it is absent.
get_filename_component(RELVEX_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" ABSOLUTE)
find_program(XVFB_RUN xvfb-run)

function(relvex_add_test name)
    cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test Qt5::Core)
    target_compile_definitions(${name} PRIVATE
        RELVEX_SHARED_DIR="${RELVEX_SHARED_DIR}"
        RELVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        RELVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    if(T_XVFB)
        # xvfb-run finds a free display; the lock keeps two of them from racing for the same one.
        add_test(NAME ${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x900x24" $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES
            RESOURCE_LOCK xvfb
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8")
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
