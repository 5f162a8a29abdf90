# Helpers that let each folder grow by adding files, without editing the build.

# hb_platform_library(folder deps...): src/platform/<folder>/*.cpp -> static library
# hb_<folder> ('/' as '_'); a subfolder holding .cpp files is a library of its own.
function(hb_platform_library folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  string(REPLACE "/" "_" name ${folder})
  add_library(hb_${name} STATIC ${srcs})
  target_include_directories(hb_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(hb_${name} PUBLIC ${ARGN})
  hb_use_std_pch(hb_${name} hb_platform_pch)
endfunction()

# ccache must be told that a precompiled header's definitions and time macros do
# not change its output.
function(hb_pch_compiler_launcher target)
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "${launcher}" C_COMPILER_LAUNCHER "${launcher}")
  endif()
endfunction()

# Under clang the game's and the platform's libraries share two precompiled
# headers of the standard headers their files include most, which took about a
# third of each file's compile. They hold no header of the game. One is built with
# the game libraries' floating-point options (hb_game_library), one without, so that
# each file's options stay as they were. GCC 12 reports false bounds and overflow
# warnings inside precompiled standard headers (as in the tests), so its builds
# compile the headers as written and so also show a file that lacks an include
# it needs.
set(HB_STD_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set> <string>
  <string_view> <utility> <vector>)
set(HB_STD_PCH OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(HB_STD_PCH ON)
endif()

function(hb_add_std_pch target)
  add_library(${target} OBJECT ${CMAKE_SOURCE_DIR}/cmake/std_pch.cpp)
  target_compile_options(${target} PRIVATE ${ARGN})
  target_precompile_headers(${target} PRIVATE ${HB_STD_PCH_HEADERS})
  hb_pch_compiler_launcher(${target})
endfunction()
if(HB_STD_PCH)
  hb_add_std_pch(hb_platform_pch)
  hb_add_std_pch(hb_game_pch ${HB_GAME_COMPILE_OPTIONS})
endif()

# hb_use_std_pch(target pch): the target's files take the standard headers from pch.
function(hb_use_std_pch target pch)
  if(HB_STD_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
    hb_pch_compiler_launcher(${target})
  endif()
endfunction()

# Test shards planned from measured running times.
#
# tests/test_times.txt holds, for each test, how long it took in a quiet release
# run (scripts/measure_test_times.sh writes it): "program Suite.Test milliseconds".
# Each program is cut into shards of about HB_SHARD_TARGET_MS, its suites kept
# whole where they fit; a test of half that or more runs alone, so that the few
# long tests set the floor of a parallel run and nothing queues behind them. One
# shard of each program names what the others leave (a negative filter), so a
# test not measured yet still runs. A program with no times runs as one shard.

set(HB_TEST_TIMES_FILE ${CMAKE_SOURCE_DIR}/tests/test_times.txt)
# A shard's start-up (the program, its data set) on top of its tests' times.
set(HB_SHARD_START_MS 1000)
# A shard may run this many times longer than measured before it counts as hung:
# a loaded machine slows a shard by its load over its cores, a hang never ends.
# The sanitizer builds run several times slower still.
set(HB_SHARD_SLOWDOWN 12)
if(HB_SANITIZE OR HB_TSAN)
  set(HB_SHARD_SLOWDOWN 36)
endif()
# The test run repeats every shard (GTEST_REPEAT=2): its limit covers both runs.
set(HB_SHARD_REPEAT 2)
# Between these, so a short shard still has room and a hang still ends the run.
set(HB_SHARD_MIN_TIMEOUT_S 300)
set(HB_SHARD_MAX_TIMEOUT_S 3600)

# Reads the times file into HB_TIMES_<program> (entries "ms|Suite.Test") and
# works out the shard size from the whole suite's time.
function(hb_read_test_times)
  set(programs "")
  set(total 0)
  set(longest 0)
  if(EXISTS ${HB_TEST_TIMES_FILE})
    # The shards follow the file: a build configures again when it changes.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HB_TEST_TIMES_FILE})
    file(STRINGS ${HB_TEST_TIMES_FILE} lines REGEX "^[^#]")
    foreach(line ${lines})
      string(REGEX MATCH "^([^ ]+) ([^ ]+) ([0-9]+)$" ok "${line}")
      if(NOT ok)
        message(FATAL_ERROR "${HB_TEST_TIMES_FILE}: bad line \"${line}\"")
      endif()
      set(program ${CMAKE_MATCH_1})
      set(test ${CMAKE_MATCH_2})
      set(ms ${CMAKE_MATCH_3})
      list(APPEND HB_TIMES_${program} "${ms}|${test}")
      list(APPEND programs ${program})
      math(EXPR total "${total} + ${ms}")
      if(ms GREATER longest)
        set(longest ${ms})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES programs)
  foreach(program ${programs})
    set(HB_TIMES_${program} "${HB_TIMES_${program}}" PARENT_SCOPE)
  endforeach()
  # About four shards a core of the CI machine (8), so that the queue evens out,
  # but never so small that start-up outweighs the tests.
  math(EXPR target "${total} / 32")
  if(target LESS 8000)
    set(target 8000)
  endif()
  set(HB_SHARD_TARGET_MS ${target} PARENT_SCOPE)
endfunction()

# Sets out_shards to the program's shards, each "ms|filter" (the filter joined by
# ':' with a leading '-' for the one that runs the rest).
function(hb_plan_shards program out_shards)
  set(entries "${HB_TIMES_${program}}")
  if(NOT entries)
    set(${out_shards} "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR alone_from "${HB_SHARD_TARGET_MS} / 2")
  # Suites with their total time, and the tests that run alone.
  set(suites "")
  set(units "")
  set(alone "")
  foreach(entry ${entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 ms)
    list(GET parts 1 test)
    string(REGEX REPLACE "\\.[^.]*$" "" suite "${test}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(ms GREATER_EQUAL alone_from)
      list(APPEND alone "${ms}|${test}")
      set(split_${key} 1)
    else()
      if(NOT DEFINED sum_${key})
        set(sum_${key} 0)
        list(APPEND suites "${suite}")
      endif()
      math(EXPR sum_${key} "${sum_${key}} + ${ms}")
      list(APPEND tests_${key} "${ms}|${test}")
    endif()
  endforeach()
  set(total 0)
  foreach(suite ${suites})
    string(MAKE_C_IDENTIFIER "${suite}" key)
    math(EXPR total "${total} + ${sum_${key}}")
    if(split_${key} OR sum_${key} GREATER HB_SHARD_TARGET_MS)
      list(APPEND units ${tests_${key}})
    else()
      list(APPEND units "${sum_${key}}|${suite}.*")
    endif()
  endforeach()
  # Longest first, then each into the least loaded shard.
  set(padded "")
  foreach(unit ${units})
    string(REPLACE "|" ";" parts "${unit}")
    list(GET parts 0 ms)
    list(GET parts 1 pattern)
    # Nine digits for any time under 800,000 s, so the text sorts as the number.
    math(EXPR inverse "999999999 - ${ms}")
    list(APPEND padded "${inverse}|${ms}|${pattern}")
  endforeach()
  list(SORT padded)
  set(count 0)
  if(units)
    math(EXPR count "(${total} + ${HB_SHARD_TARGET_MS} - 1) / ${HB_SHARD_TARGET_MS}")
    list(LENGTH units nunits)
    if(count GREATER nunits)
      set(count ${nunits})
    endif()
    if(count LESS 1)
      set(count 1)
    endif()
  endif()
  if(count GREATER 0)
    foreach(i RANGE 1 ${count})
      set(load_${i} 0)
      set(filter_${i} "")
    endforeach()
    foreach(entry ${padded})
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 1 ms)
      list(GET parts 2 pattern)
      set(best 1)
      foreach(i RANGE 1 ${count})
        if(load_${i} LESS load_${best})
          set(best ${i})
        endif()
      endforeach()
      math(EXPR load_${best} "${load_${best}} + ${ms}")
      list(APPEND filter_${best} "${pattern}")
    endforeach()
  endif()
  # The least loaded shard of the packed ones runs the rest; with none packed,
  # the shortest of those alone does.
  set(alone_shards ${alone})
  set(all_patterns "")
  if(count GREATER 0)
    foreach(i RANGE 1 ${count})
      list(APPEND all_patterns ${filter_${i}})
    endforeach()
  endif()
  foreach(entry ${alone_shards})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 1 test)
    list(APPEND all_patterns "${test}")
  endforeach()
  set(rest 0)
  if(count GREATER 0)
    set(rest 1)
    foreach(i RANGE 1 ${count})
      if(load_${i} LESS load_${rest})
        set(rest ${i})
      endif()
    endforeach()
  endif()
  set(result "")
  if(count GREATER 0)
    foreach(i RANGE 1 ${count})
      if(i EQUAL rest)
        set(others "${all_patterns}")
        list(REMOVE_ITEM others ${filter_${i}})
        string(JOIN ":" filter ${others})
        set(filter "-${filter}")
      else()
        string(JOIN ":" filter ${filter_${i}})
      endif()
      list(APPEND result "${load_${i}}|${filter}")
    endforeach()
  endif()
  list(LENGTH alone_shards nalone)
  set(index 0)
  foreach(entry ${alone_shards})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 ms)
    list(GET parts 1 test)
    math(EXPR index "${index} + 1")
    if(rest EQUAL 0 AND index EQUAL nalone)
      set(others "${all_patterns}")
      list(REMOVE_ITEM others "${test}")
      string(JOIN ":" filter ${others})
      list(APPEND result "${ms}|-${filter}")
    else()
      list(APPEND result "${ms}|${test}")
    endif()
  endforeach()
  set(${out_shards} "${result}" PARENT_SCOPE)
endfunction()

# hb_add_test_program(target): registers a test program with CTest as its shards,
# named target/1 ... target/N, longest first. Set GTEST_SHUFFLE, GTEST_REPEAT and
# GTEST_RANDOM_SEED in the environment to run every shard shuffled and repeated.
function(hb_add_test_program target)
  hb_plan_shards(${target} shards)
  if(NOT shards)
    set(shards "0|")
  endif()
  set(names "")
  set(i 0)
  foreach(shard ${shards})
    math(EXPR i "${i} + 1")
    string(FIND "${shard}" "|" bar)
    string(SUBSTRING "${shard}" 0 ${bar} ms)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${shard}" ${from} -1 filter)
    set(args --gtest_brief=1)
    if(NOT filter STREQUAL "" AND NOT filter STREQUAL "-")
      list(APPEND args "--gtest_filter=${filter}")
    endif()
    add_test(NAME ${target}/${i} COMMAND ${target} ${args} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    math(EXPR timeout "(${ms} + ${HB_SHARD_START_MS}) * ${HB_SHARD_SLOWDOWN} * ${HB_SHARD_REPEAT} / 1000")
    if(timeout LESS HB_SHARD_MIN_TIMEOUT_S)
      set(timeout ${HB_SHARD_MIN_TIMEOUT_S})
    elseif(timeout GREATER HB_SHARD_MAX_TIMEOUT_S)
      set(timeout ${HB_SHARD_MAX_TIMEOUT_S})
    endif()
    set_tests_properties(${target}/${i} PROPERTIES
      # The longest shards start first in a parallel run.
      COST ${ms}
      TIMEOUT ${timeout}
      # A shard whose tests were all renamed away would pass having run nothing
      # (a skipped test still counts as run).
      FAIL_REGULAR_EXPRESSION "\\] 0 tests from 0 test suites ran")
    list(APPEND names ${target}/${i})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HB_TEST_NAMES_${target} ${names})
endfunction()

# hb_set_test_program_properties(target PROPERTY value...): sets them on every shard.
function(hb_set_test_program_properties target)
  get_property(names GLOBAL PROPERTY HB_TEST_NAMES_${target})
  set_tests_properties(${names} PROPERTIES ${ARGN})
endfunction()

# The test programs' files share one precompiled header: GoogleTest's headers and the
# standard library's took a third of each file's compile. It holds no header of the
# game, so changing the game rebuilds no more than before.
function(hb_add_test_pch)
  add_library(hb_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(hb_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(hb_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <thread> <unordered_map> <vector>)
  hb_pch_compiler_launcher(hb_test_pch)
  target_compile_options(hb_test_pch PRIVATE ${HB_TEST_OPTIMISE})
endfunction()

# The tests' own files are compiled at -O1 in the optimised build: their code is set-up
# and checks, most of its compile is the optimiser's back end, and the game they
# drive keeps its libraries' -O2. The precompiled header takes the same level.
set(HB_TEST_OPTIMISE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

function(hb_use_test_pch target)
  target_precompile_headers(${target} REUSE_FROM hb_test_pch)
  hb_pch_compiler_launcher(${target})
  target_compile_options(${target} PRIVATE ${HB_TEST_OPTIMISE})
  # With the standard headers precompiled, GCC 12 no longer keeps its false bounds
  # warnings on std::string's operator+ inside them; the sanitizers' clang builds
  # still check the tests for these.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
  endif()
endfunction()

# Every folder under tests/ becomes one GoogleTest executable test_<folder>
# (nested folders joined by '_'), linked against the libraries HB_TEST_LIBS_<name> names.
function(hb_add_test_folders)
  file(GLOB_RECURSE test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  set(dirs "")
  foreach(src ${test_srcs})
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${dir})
    if(NOT rel STREQUAL "" AND NOT rel MATCHES "(^|/)(support|fixtures)$")
      list(APPEND dirs ${rel})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  hb_read_test_times()
  hb_add_test_pch()
  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  # The scripted battle drives the whole game: only programs that link the game get
  # it, so a platform program can never pull it in for an inline function both share.
  set(game_support_srcs ${CMAKE_SOURCE_DIR}/tests/support/scripted_battle.cpp)
  list(REMOVE_ITEM support_srcs ${game_support_srcs})
  add_library(hb_test_support STATIC ${support_srcs})
  target_include_directories(hb_test_support PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(hb_test_support PUBLIC GTest::gtest GTest::gmock)
  target_compile_options(hb_test_support PRIVATE ${HB_TEST_OPTIMISE})
  add_library(hb_test_game_support STATIC ${game_support_srcs})
  # Each program links the game libraries its helpers need (HB_TEST_LIBS_<name>).
  target_include_directories(hb_test_game_support PUBLIC ${CMAKE_SOURCE_DIR}/src
                             ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
  target_link_libraries(hb_test_game_support PUBLIC GTest::gtest GTest::gmock)
  target_compile_options(hb_test_game_support PRIVATE ${HB_TEST_OPTIMISE})
  # tests/simulation links the simulation library alone: it reads a demo data
  # folder the demodata program writes first (a CTest fixture).
  list(REMOVE_ITEM dirs simulation)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/simulation)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/simulation/*.cpp)
    add_executable(test_simulation ${srcs})
    hb_use_test_pch(test_simulation)
    target_compile_definitions(test_simulation PRIVATE
      HB_SIMULATION_DATA_DEFAULT="${CMAKE_BINARY_DIR}/simulation_data")
    target_link_libraries(test_simulation PRIVATE hb_test_game_classes halbrinth_sim GTest::gtest GTest::gtest_main)
    # The headless deployment step is header-only and reads only the simulation.
    target_include_directories(test_simulation PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    add_test(NAME simulation_data COMMAND demodata ${CMAKE_BINARY_DIR}/simulation_data)
    set_tests_properties(simulation_data PROPERTIES FIXTURES_SETUP SimulationData)
    hb_add_test_program(test_simulation)
    hb_set_test_program_properties(test_simulation FIXTURES_REQUIRED SimulationData)
  endif()
  # Every test program starts headless and knows the source and build trees
  # (the variables can still be overridden from outside). A program that links
  # the game fills its class registry as the program's start-up does; the
  # platform's programs know no class of the game. Both are compiled once and
  # their objects linked into each program.
  add_library(hb_test_env OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_env_defaults.cpp)
  target_compile_definitions(hb_test_env PRIVATE
    HB_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}" HB_BINARY_DIR_DEFAULT="${CMAKE_BINARY_DIR}")
  target_link_libraries(hb_test_env PRIVATE GTest::gtest)
  add_library(hb_test_game_classes OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_game_classes.cpp)
  target_include_directories(hb_test_game_classes PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(hb_test_game_classes PRIVATE GTest::gtest)
  foreach(rel ${dirs})
    string(REPLACE "/" "_" tname ${rel})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${rel}/*.cpp)
    add_executable(test_${tname} ${srcs})
    hb_use_test_pch(test_${tname})
    target_link_libraries(test_${tname} PRIVATE hb_test_env)
    if(NOT tname MATCHES "^platform_" AND NOT tname STREQUAL "demodata_models")
      target_link_libraries(test_${tname} PRIVATE hb_test_game_classes hb_test_game_support)
    endif()
    target_include_directories(test_${tname} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${tname} PRIVATE hb_test_support)
    if(NOT DEFINED HB_TEST_LIBS_${tname})
      set(HB_TEST_LIBS_${tname} halbrinth_demodata halbrinth_core)
    endif()
    target_link_libraries(test_${tname} PRIVATE ${HB_TEST_LIBS_${tname}} GTest::gtest GTest::gmock ${CMAKE_DL_LIBS})
    # A folder with its own main() (tests/<f>/main.cpp) keeps it; others get gtest's.
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${rel}/main.cpp)
      target_link_libraries(test_${tname} PRIVATE GTest::gtest_main)
    endif()
    hb_add_test_program(test_${tname})
  endforeach()
endfunction()

# Every bench/*.cpp becomes one Google Benchmark program bench_<name>.
function(hb_add_benchmarks)
  file(GLOB bench_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_library(hb_bench_stop_on_term OBJECT ${CMAKE_SOURCE_DIR}/bench/support/stop_on_term.cpp)
  target_include_directories(hb_bench_stop_on_term PRIVATE ${CMAKE_SOURCE_DIR}/src)
  # A benchmark that links the game fills its class registry as the program's start-up does.
  add_library(hb_bench_game_classes OBJECT ${CMAKE_SOURCE_DIR}/bench/support/game_classes.cpp)
  target_include_directories(hb_bench_game_classes PRIVATE ${CMAKE_SOURCE_DIR}/src)
  foreach(src ${bench_srcs})
    get_filename_component(name ${src} NAME_WE)
    # Every benchmark ends on SIGTERM, its set-up included.
    add_executable(bench_${name} ${src})
    target_link_libraries(bench_${name} PRIVATE hb_bench_stop_on_term)
    target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    if(NOT DEFINED HB_BENCH_LIBS_${name})
      set(HB_BENCH_LIBS_${name} halbrinth_demodata halbrinth_core)
    endif()
    target_link_libraries(bench_${name} PRIVATE ${HB_BENCH_LIBS_${name}} benchmark::benchmark benchmark::benchmark_main)
    if("${HB_BENCH_LIBS_${name}}" MATCHES "halbrinth_")
      target_link_libraries(bench_${name} PRIVATE hb_bench_game_classes)
    endif()
  endforeach()
endfunction()
