# Precompiled headers. The standard library, GoogleTest and wxWidgets headers are parsed once per
# kind of target instead of once per source: one donor target per kind builds the header, every
# other target of that kind reuses it. The kind follows from what a target links: wxWidgets or
# not, GoogleTest or not. Donors are compiled with the global flags (sanitizers, debug) and the
# usage requirements of those libraries, which is what reuse needs; a target whose own compile
# options differ (the libFuzzer programs) or that links no foundation (whose fmt definition the
# donors carry) compiles without.
# Loading a precompiled header costs time in every source that gets it, so it holds only what
# nearly every source of its kind would parse anyway. nlohmann-json stays out (a fifth of the
# sources use it, and its header loads almost as slowly as it parses), and so does fmt: its
# headers switch the optimisation level with push_options and pop_options, and out of a
# precompiled header the pop does not hold.
option(QUAYSET_PCH "Precompile the heavy headers" ON)

set(QUAYSET_PCH_STD <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring>
    <deque> <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <thread> <unordered_map> <vector>)
set(QUAYSET_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
set(QUAYSET_PCH_WX <wx/wx.h> <wx/aui/aui.h> <wx/docview.h> <wx/propgrid/propgrid.h>)

function(quayset_pch_donor name)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Donor.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# Every target with C++ sources in `dir` and below.
function(quayset_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quayset_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets `target` links, directly or through the libraries it links.
function(quayset_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(list_ links interface)
      if(${list_})
        # A library's private dependencies ($<LINK_ONLY:...>) give its users nothing to compile
        # with, so they do not decide their kind.
        foreach(item ${${list_}})
          if(TARGET ${item})
            list(APPEND queue ${item})
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Call once, after the last target.
function(quayset_precompile_headers)
  if(NOT QUAYSET_PCH)
    return()
  endif()
  quayset_collect_targets(${PROJECT_SOURCE_DIR} targets)
  get_property(global_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  quayset_pch_donor(quayset_pch_core fmt::fmt)
  target_precompile_headers(quayset_pch_core PRIVATE ${QUAYSET_PCH_STD})
  quayset_pch_donor(quayset_pch_wx fmt::fmt wxWidgets::wxWidgets)
  target_precompile_headers(quayset_pch_wx PRIVATE ${QUAYSET_PCH_STD} ${QUAYSET_PCH_WX})
  if(QUAYSET_TESTS)
    quayset_pch_donor(quayset_pch_test fmt::fmt GTest::gtest GTest::gmock)
    target_precompile_headers(quayset_pch_test PRIVATE ${QUAYSET_PCH_STD} ${QUAYSET_PCH_TEST})
    quayset_pch_donor(quayset_pch_wxtest fmt::fmt GTest::gtest GTest::gmock wxWidgets::wxWidgets)
    target_precompile_headers(quayset_pch_wxtest PRIVATE ${QUAYSET_PCH_STD} ${QUAYSET_PCH_TEST}
                              ${QUAYSET_PCH_WX})
  endif()

  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT "${options}" STREQUAL "${global_options}")
      continue()
    endif()
    quayset_link_closure(${target} closure)
    if(NOT foundation IN_LIST closure)
      continue()
    endif()
    set(kind core)
    if(wxWidgets::wxWidgets IN_LIST closure)
      set(kind wx)
    endif()
    if(GTest::gtest IN_LIST closure OR GTest::gmock IN_LIST closure)
      if(NOT QUAYSET_TESTS)
        continue()
      endif()
      if(kind STREQUAL "wx")
        set(kind wxtest)
      else()
        set(kind test)
      endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM quayset_pch_${kind})
  endforeach()
endfunction()
