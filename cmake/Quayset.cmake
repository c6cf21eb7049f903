# The sources of a library or test program are compiled in batches: they share most of what they
# include and instantiate (GoogleTest, the fixtures, wxWidgets, the library's own headers), and the
# sanitizer build spends most of a source's time there rather than on its own code. A batch is one
# object, so a change to one source recompiles its batch; -DQUAYSET_UNITY=OFF compiles every
# source alone.
option(QUAYSET_UNITY "Compile the sources of a target in batches" ON)
set(QUAYSET_UNITY_BATCH 16 CACHE STRING "Sources in one batch of a unity build")
function(quayset_unity target)
  if(QUAYSET_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${QUAYSET_UNITY_BATCH})
  endif()
endfunction()
# A batch is one translation unit: the names in its sources' anonymous namespaces meet. A source
# that defines such a name where another source of its library does as well, and uses it outside
# that namespace, is compiled alone (call in the folder that adds the library). A test source keeps
# its own names apart by naming its namespace after the file instead.
function(quayset_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# One static library per subsystem folder: every .cpp below it except the tests and except
# subfolders that are libraries of their own (they have their own CMakeLists.txt).
# quayset_subsystem(<name> [DEPS libs...] [TEST_DEPS libs...] [GUI_TEST_MAIN lib])
# A folder without sources yet gives an interface library, so later work only adds files.
# Tests that open windows (*_gui_test.cpp) form a program of their own, <name>_gui_tests, whose
# main comes from GUI_TEST_MAIN (it starts the window system); ctest runs each of them with a
# display (tools/with_display.sh) and labels them "gui".
# The support under testing/ is compiled once, into the object library <name>_testing, which the
# tests link and so may other tests, benchmarks and tools that use it.
# Each call also records the library in the layer table that the include check reads, so the
# DEPS given here are the one statement of which library may use which.
function(quayset_subsystem name)
  cmake_parse_arguments(ARG "" "GUI_TEST_MAIN" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$|/testing/")
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(gui_tests ${tests})
  list(FILTER gui_tests INCLUDE REGEX "_gui_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "_gui_test\\.cpp$")
  file(GLOB_RECURSE test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
  file(GLOB_RECURSE own_lists LIST_DIRECTORIES false ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(lists ${own_lists})
    get_filename_component(subdir ${lists} DIRECTORY)
    foreach(var sources tests gui_tests test_support)
      list(FILTER ${var} EXCLUDE REGEX "^${subdir}/")
    endforeach()
  endforeach()

  if(sources)
    add_library(${name} STATIC ${sources})
    quayset_unity(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," deps "${ARG_DEPS}")
  string(REPLACE ";" "," test_deps "${ARG_TEST_DEPS};${ARG_GUI_TEST_MAIN}")
  set_property(GLOBAL APPEND PROPERTY QUAYSET_LAYERS "${name}|${dir}|${deps}|${test_deps}")

  if(test_support)
    # Built only for the targets that link it. GoogleTest, where a fixture uses it, comes with
    # the tests: benchmarks and tools that link the rest are no tests.
    add_library(${name}_testing OBJECT EXCLUDE_FROM_ALL ${test_support})
    target_link_libraries(${name}_testing PUBLIC ${name} ${ARG_TEST_DEPS})
    set(test_support ${name}_testing)
  endif()

  if(QUAYSET_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    quayset_unity(${name}_tests)
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} ${test_support}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()

  if(QUAYSET_TESTS AND gui_tests)
    if(NOT ARG_GUI_TEST_MAIN)
      message(FATAL_ERROR "${name}: window tests need a GUI_TEST_MAIN library")
    endif()
    add_executable(${name}_gui_tests ${gui_tests})
    quayset_unity(${name}_gui_tests)
    target_link_libraries(${name}_gui_tests PRIVATE ${name} ${ARG_TEST_DEPS} ${test_support}
                          ${ARG_GUI_TEST_MAIN} GTest::gtest GTest::gmock)
    set_target_properties(${name}_gui_tests PROPERTIES
                          CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with_display.sh)
    # GTK and its libraries keep caches for the life of the process; only those are forgiven.
    # The time-out only guards a hang: the longest window tests take about 100 s in the
    # sanitizer build on two busy cores.
    gtest_discover_tests(${name}_gui_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600
                         LABELS gui
                         ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/gui-leaks.supp:print_suppressions=0")
  endif()
endfunction()

# Writes the layer table of every quayset_subsystem and adds the test that checks each
# `#include "folder/..."` and `<wx/...>` against it. Call once, after the last library.
function(quayset_layer_check)
  get_property(layers GLOBAL PROPERTY QUAYSET_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/layers.txt "${text}\n")
  if(QUAYSET_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME LayerIncludes
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_layers.py
                     ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/layers.txt)
    add_test(NAME LayerIncludesSelfTest
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_layers.py --self-test)
  endif()
endfunction()
