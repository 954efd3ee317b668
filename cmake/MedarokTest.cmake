# medarok_add_test(NAME <TestClass> SOURCES <files...> LIBS <libs...>)
# One Qt Test executable per test class, run by CTest on the offscreen platform with a fixed locale.
function(medarok_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE medarok_settings Qt6::Test ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        MEDAROK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MEDAROK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC"
        TIMEOUT 600)
endfunction()
