# wxWidgets 3.2 (Debian libwxgtk3.2-dev) as one imported target, wxWidgets::wxWidgets, so that a
# library states its use of the window system in its DEPS like any other dependency. CMake's
# FindwxWidgets gives an imported target only from 3.27 on; before that it gives variables.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base aui propgrid ribbon richtext adv)
if(NOT TARGET wxWidgets::wxWidgets)
  add_library(wxWidgets::wxWidgets INTERFACE IMPORTED GLOBAL)
  target_include_directories(wxWidgets::wxWidgets SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(wxWidgets::wxWidgets INTERFACE ${wxWidgets_DEFINITIONS})
  separate_arguments(wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(wxWidgets::wxWidgets INTERFACE ${wx_cxx_flags})
  target_link_libraries(wxWidgets::wxWidgets INTERFACE ${wxWidgets_LIBRARIES})
endif()

