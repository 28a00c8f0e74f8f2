# relvex_add_test(NAME SOURCES ... LIBS ...)
# One Qt Test executable, registered with CTest. Tests run without a display and may read
# the read-only sample data beside the project (RELVEX_SHARED_DIR); they skip where it is absent.
get_filename_component(RELVEX_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" ABSOLUTE)

function(relvex_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test Qt5::Core)
    target_compile_definitions(${name} PRIVATE
        RELVEX_SHARED_DIR="${RELVEX_SHARED_DIR}"
        RELVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        RELVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
