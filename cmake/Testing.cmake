# Test registration for the three builds.
#
# Windows (x86_64): tests run under Wine with this build tree's own prefix and one persistent
# wineserver per test run (fixture "wine": wine_up / wine_down), on an Xvfb display of its own.
# gtest cases are discovered when ctest starts (PRE_TEST), so the build itself never runs Wine.
# Native: tests run directly (under the sanitizers when SENTRAVO_SANITIZE is on).

if(NOT SENTRAVO_TESTS)
  function(sentravo_add_gtest)
  endfunction()
  function(sentravo_add_script_test)
  endfunction()
  return()
endif()

enable_testing()
include(GoogleTest)

if(SENTRAVO_WINDOWS)
  set(SENTRAVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  # One X display per build tree, so two trees can test side by side.
  string(MD5 _tree_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_tree_hash}" 0 2 _hex)
  math(EXPR SENTRAVO_XDISPLAY "100 + 0x${_hex}" OUTPUT_FORMAT DECIMAL)
  set(SENTRAVO_WINE_ENV WINEPREFIX=${SENTRAVO_WINEPREFIX} WINEDEBUG=-all DISPLAY=:${SENTRAVO_XDISPLAY})
  find_program(SENTRAVO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${SENTRAVO_WINE_ENV} ${SENTRAVO_WINE64})

  add_test(NAME wine_up COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-fixture.sh up
           ${SENTRAVO_WINEPREFIX} :${SENTRAVO_XDISPLAY} $<TARGET_FILE:winprobe>)
  add_test(NAME wine_down COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-fixture.sh down
           ${SENTRAVO_WINEPREFIX} :${SENTRAVO_XDISPLAY})
  set_tests_properties(wine_up PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
  set_tests_properties(wine_down PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# sentravo_add_gtest(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <VAR=value...>]
#                    [WORKING_DIRECTORY <dir>] [TIMEOUT <seconds>] [RESOURCE_LOCK <name>] [SERIAL]
#                    [LOCKS <filter=lock>...])
# One gtest program; each of its cases becomes a ctest entry. Cases that share machine-wide
# objects with other tests name a RESOURCE_LOCK and run one at a time with its other holders.
# LOCKS: the same for the cases a gtest filter selects, each entry <filter>=<lock>[+<lock>...]
# (filters must not overlap; a program has either a RESOURCE_LOCK or LOCKS). SERIAL: the cases change state that every test of the build
# shares (the prefix's machine registry), so each runs alone.
function(sentravo_add_gtest name)
  cmake_parse_arguments(T "SERIAL" "WORKING_DIRECTORY;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;ENVIRONMENT;LOCKS" ${ARGN})
  if(T_RESOURCE_LOCK AND T_LOCKS)
    message(FATAL_ERROR "sentravo_add_gtest(${name}): RESOURCE_LOCK and LOCKS together")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_executable(${name} ${T_SOURCES})
  if(SENTRAVO_WINDOWS)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main gmock)
    set(_props FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT})
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    set(_props TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_ENVIRONMENT)
    list(APPEND _props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND _props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_SERIAL)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  set(_locked)
  set(_group 0)
  foreach(group IN LISTS T_LOCKS)
    if(NOT group MATCHES "^([^=]+)=([^=]+)$")
      message(FATAL_ERROR "sentravo_add_gtest(${name}): LOCKS entry '${group}' is not <filter>=<lock>")
    endif()
    string(REPLACE "+" ";" _lock "${CMAKE_MATCH_2}")
    list(APPEND _locked ${CMAKE_MATCH_1})
    math(EXPR _group "${_group} + 1")
    set(_list ${name}_locked_${_group})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
      TEST_FILTER ${CMAKE_MATCH_1}
      TEST_LIST ${_list}
      PROPERTIES ${_props})
    # A list cannot pass through the discovery's PROPERTIES whole: the locks are set on the
    # discovered cases by a script that ctest reads after the discovery's own.
    set(_script ${CMAKE_CURRENT_BINARY_DIR}/${_list}.cmake)
    file(WRITE ${_script} "if(${_list})\n  set_tests_properties(\${${_list}} PROPERTIES RESOURCE_LOCK \"${_lock}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
  endforeach()
  set(_rest)
  if(_locked)
    list(JOIN _locked ":" _joined)
    set(_rest TEST_FILTER "-${_joined}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    ${_rest}
    PROPERTIES ${_props})
endfunction()

# sentravo_add_script_test(<name> COMMAND <cmd...> [ENVIRONMENT <VAR=value...>] [TIMEOUT <s>])
# An end-to-end test driven from the Linux side (bash); on Windows builds it sees the Wine
# environment (WINEPREFIX, WINEDEBUG, DISPLAY, SENTRAVO_WINE64) and needs the fixture.
function(sentravo_add_script_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set(_env ${T_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(SENTRAVO_WINDOWS)
    list(APPEND _env ${SENTRAVO_WINE_ENV} SENTRAVO_WINE64=${SENTRAVO_WINE64})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  # The environment is a list: it must reach the property as one argument.
  if(_env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  endif()
endfunction()
