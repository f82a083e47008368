# sentravo_platform_sources(<var> [<subfolder>...]): the sources of the calling folder's subfolders
# (or of the folder itself when none are named) for this build. Files named *_win.cpp need Windows
# and join only the Windows builds; each *_posix.cpp is their counterpart in the native build;
# every other *.cpp is portable and builds everywhere.
function(sentravo_platform_sources var)
  set(_dirs)
  foreach(sub IN LISTS ARGN)
    list(APPEND _dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  if(NOT _dirs)
    set(_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(_result)
  foreach(_dir IN LISTS _dirs)
    file(GLOB _all CONFIGURE_DEPENDS ${_dir}/*.cpp)
    list(FILTER _all EXCLUDE REGEX "_(win|posix)\\.cpp$")
    if(SENTRAVO_WINDOWS)
      file(GLOB _platform CONFIGURE_DEPENDS ${_dir}/*_win.cpp)
    else()
      file(GLOB _platform CONFIGURE_DEPENDS ${_dir}/*_posix.cpp)
    endif()
    list(APPEND _result ${_all} ${_platform})
  endforeach()
  set(${var} ${_result} PARENT_SCOPE)
endfunction()

# sentravo_folder_tests(<name> LIBS <targets...> [SUPPORT <files...>] [TIMEOUT <seconds>]
# [LOCKS <filter=lock>...]): the gtest programs of the calling folder's tests: *_test.cpp are
# portable (run natively and under Wine), *_wintest.cpp Windows only, and *_cp932test.cpp Windows
# only in a program of their own (<name>_cp932) that runs in the Japanese code page, its narrow
# literals compiled to Shift-JIS.
# SUPPORT files (fixtures) join both programs, and so do the LOCKS (see sentravo_add_gtest).
function(sentravo_folder_tests name)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;SUPPORT;LOCKS" ${ARGN})
  set(_options)
  if(T_TIMEOUT)
    set(_options TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_LOCKS)
    list(APPEND _options LOCKS ${T_LOCKS})
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(SENTRAVO_WINDOWS)
    file(GLOB _win CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_wintest.cpp)
    list(APPEND _sources ${_win})
    file(GLOB _cp932 CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_cp932test.cpp)
  endif()
  if(_sources)
    sentravo_add_gtest(${name} SOURCES ${_sources} ${T_SUPPORT} LIBS ${T_LIBS} ${_options})
  endif()
  if(_cp932)
    set_source_files_properties(${_cp932} PROPERTIES COMPILE_OPTIONS "-fexec-charset=CP932")
    sentravo_add_gtest(${name}_cp932 SOURCES ${_cp932} ${T_SUPPORT} LIBS ${T_LIBS} ${_options}
                       ENVIRONMENT LANG=ja_JP.UTF-8)
  endif()
endfunction()
