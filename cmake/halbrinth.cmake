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
endfunction()

# How many CTest entries each test program is cut into: a program runs whole in
# one process per shard (GoogleTest's own sharding), so its fixtures and start-up
# are paid once a shard rather than once a test. The counts follow the programs'
# running times, so that no shard holds up the end of a parallel run; a program
# not listed runs as one shard.
set(HB_TEST_SHARDS
  test_battle=8 test_sim=10 test_combat=6 test_Net=4 test_netplay=3 test_sai=4 test_scenario=3
  test_battle_ui=4 test_ui=4 test_app_run=3 test_simulation=3 test_demodata=6 test_env=2
  test_battle_gfx=2 test_gallery=2 test_Net_session=2)

# hb_add_test_program(target): registers a test program with CTest as its shards,
# named target/1 ... target/N. Set GTEST_SHUFFLE, GTEST_REPEAT and
# GTEST_RANDOM_SEED in the environment to run every shard shuffled and repeated.
function(hb_add_test_program target)
  set(shards 1)
  foreach(entry ${HB_TEST_SHARDS})
    if(entry MATCHES "^${target}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(names "")
  foreach(i RANGE 1 ${shards})
    math(EXPR index "${i} - 1")
    add_test(NAME ${target}/${i} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${target}/${i} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
      # The longest shards start first in a parallel run.
      COST ${shards})
    list(APPEND names ${target}/${i})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HB_TEST_NAMES_${target} ${names})
endfunction()

# hb_set_test_program_properties(target PROPERTY value...): sets them on every shard.
function(hb_set_test_program_properties target)
  get_property(names GLOBAL PROPERTY HB_TEST_NAMES_${target})
  set_tests_properties(${names} PROPERTIES ${ARGN})
endfunction()

# Every folder under tests/ becomes one GoogleTest executable test_<folder>
# (nested folders joined by '_'), linked against the whole game library.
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
  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(support_srcs)
    add_library(hb_test_support STATIC ${support_srcs})
    target_include_directories(hb_test_support PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    # Each program links the game libraries its helpers need (HB_TEST_LIBS_<name>).
    target_include_directories(hb_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(hb_test_support PUBLIC GTest::gtest GTest::gmock)
  endif()
  # tests/simulation links the simulation library alone: it reads a demo data
  # folder the demodata program writes first (a CTest fixture).
  list(REMOVE_ITEM dirs simulation)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/simulation)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/simulation/*.cpp)
    add_executable(test_simulation ${srcs})
    target_compile_definitions(test_simulation PRIVATE
      HB_SIMULATION_DATA_DEFAULT="${CMAKE_BINARY_DIR}/simulation_data")
    target_link_libraries(test_simulation PRIVATE halbrinth_sim GTest::gtest GTest::gtest_main)
    # The headless deployment step is header-only and reads only the simulation.
    target_include_directories(test_simulation PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    add_test(NAME simulation_data COMMAND demodata ${CMAKE_BINARY_DIR}/simulation_data)
    set_tests_properties(simulation_data PROPERTIES FIXTURES_SETUP SimulationData)
    hb_add_test_program(test_simulation)
    hb_set_test_program_properties(test_simulation FIXTURES_REQUIRED SimulationData)
  endif()
  foreach(rel ${dirs})
    string(REPLACE "/" "_" tname ${rel})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${rel}/*.cpp)
    # Every test program starts headless and knows the source and build trees
    # (the variables can still be overridden from outside).
    add_executable(test_${tname} ${srcs} ${CMAKE_SOURCE_DIR}/cmake/test_env_defaults.cpp)
    target_compile_definitions(test_${tname} PRIVATE
      HB_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}" HB_BINARY_DIR_DEFAULT="${CMAKE_BINARY_DIR}")
    target_include_directories(test_${tname} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    if(support_srcs)
      target_link_libraries(test_${tname} PRIVATE hb_test_support)
    endif()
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
  foreach(src ${bench_srcs})
    get_filename_component(name ${src} NAME_WE)
    # Every benchmark ends on SIGTERM, its set-up included.
    add_executable(bench_${name} ${src} ${CMAKE_SOURCE_DIR}/bench/support/stop_on_term.cpp)
    target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    if(NOT DEFINED HB_BENCH_LIBS_${name})
      set(HB_BENCH_LIBS_${name} halbrinth_demodata halbrinth_core)
    endif()
    target_link_libraries(bench_${name} PRIVATE ${HB_BENCH_LIBS_${name}} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()
