# Settings of a ccache launcher that every build of this project needs, whoever configures it.
# Objects built with a precompiled header are reused only when ccache may take the header's own
# macros and time stamps as they are and the header is newer than the build's start. The depend
# mode takes the included files from the compiler's dependency output instead of running the
# preprocessor once more on every miss.
foreach(lang C CXX)
  set(launcher "${CMAKE_${lang}_COMPILER_LAUNCHER}")
  if(launcher MATCHES "(^|/)ccache$")
    set(sloppiness "pch_defines,time_macros,include_file_mtime,include_file_ctime")
    if(NOT "$ENV{CCACHE_SLOPPINESS}" STREQUAL "")
      set(sloppiness "$ENV{CCACHE_SLOPPINESS},${sloppiness}")
    endif()
    set(CMAKE_${lang}_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=${sloppiness} CCACHE_DEPEND=1
        ${launcher})
  endif()
endforeach()
