# medarok_add_test(NAME <TestClass> SOURCES <files...> LIBS <libs...>)
# One Qt Test executable per test class, run by CTest on the offscreen platform with a fixed locale and its
# own settings location, so that no test reads or writes the user's settings.
function(medarok_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE medarok_settings Qt6::Test ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        MEDAROK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MEDAROK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${T_NAME}"
        TIMEOUT 600)
endfunction()

# medarok_add_tests_in_folder(LIBS <libs...>): every Test*.cpp of the calling folder becomes one test
# executable named after its file; helper sources (not Test*.cpp) of the folder are linked into each.
function(medarok_add_tests_in_folder)
    cmake_parse_arguments(T "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp)
    foreach(src ${tests})
        get_filename_component(name ${src} NAME_WE)
        medarok_add_test(NAME ${name} SOURCES ${src} ${T_EXTRA_SOURCES} LIBS ${T_LIBS})
    endforeach()
endfunction()
