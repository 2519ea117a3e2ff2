# Helpers shared by every component's CMakeLists.txt.

# The board build (ZV_BOARD=linux, cross-built for ARM and run under
# emulation) has no simulated board: it builds only the tests that need
# none, named here. They hold what differs between processors: bit-exact
# pixel converters, the AVI repair, the parsers, the records' offsets.
set(ZV_BOARD_UNIT_TESTS
  board_root_test trace_test setup_test ipc_test common_records_test
  engine_units_test nanox_test rvx_test player_conv_test
  sensors_gsensor_test sensors_gps_test recorder_config_test recorder_util_test)
set(ZV_BOARD_FUZZ_REPLAYS avi_repair nanox_bmp_fuzz rvx_theme_fuzz nmea accel)

# zv_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [THREADS] [HEAVY])
# A GoogleTest program registered with CTest. THREADS marks tests whose code
# runs several threads or processes; only those are built in the
# ThreadSanitizer configuration, where every other test is left out. HEAVY
# marks programs whose cases encode or decode video in real time: each case
# counts as two of ctest's parallel slots (scripts/test runs more tests at
# once than there are processors, since most of them wait), so that
# real-time pipelines are not starved, and they start before the quick ones.
function(zv_add_test)
  if(NOT ZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "THREADS;HEAVY" "NAME" "SOURCES;LIBS" ${ARGN})
  set(T_PROCESSORS 1)
  set(T_COST 0)
  if(T_HEAVY)
    set(T_PROCESSORS 2)
    set(T_COST 5)
  endif()
  if(ZV_BOARD STREQUAL "linux" AND NOT T_NAME IN_LIST ZV_BOARD_UNIT_TESTS)
    return()
  endif()
  if(ZV_SANITIZE STREQUAL "thread" AND NOT T_THREADS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_THREADS)
    # The ThreadSanitizer run builds only these (and what they need).
    if(NOT TARGET zv_threads_tests)
      add_custom_target(zv_threads_tests)
    endif()
    add_dependencies(zv_threads_tests ${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zv_testkit GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 PROCESSORS ${T_PROCESSORS} COST ${T_COST})
endfunction()

# zv_add_fuzz(NAME <name> SOURCES <files...> [LIBS <libs...>] CORPUS <dir>)
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput(const uint8_t*, size_t).
# Every build makes <name>_replay, which feeds each file of CORPUS to the
# target once, and registers it with CTest as fuzz_<name>. With -DZV_FUZZ=ON
# and clang, <name> is also built as a libFuzzer program (scripts/fuzz runs it).
option(ZV_FUZZ "build the libFuzzer programs (clang only)" OFF)
function(zv_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(ZV_BOARD STREQUAL "linux" AND NOT F_NAME IN_LIST ZV_BOARD_FUZZ_REPLAYS)
    return()
  endif()
  if(ZV_SANITIZE STREQUAL "thread")
    return()
  endif()
  if(NOT IS_ABSOLUTE "${F_CORPUS}")
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  endif()
  if(ZV_BUILD_TESTS)
    add_executable(${F_NAME}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS} Threads::Threads)
    add_test(NAME fuzz_${F_NAME} COMMAND ${F_NAME}_replay ${F_CORPUS})
    set_tests_properties(fuzz_${F_NAME} PROPERTIES TIMEOUT 300)
  endif()
  if(ZV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
    set_property(GLOBAL APPEND PROPERTY ZV_FUZZ_TARGETS "${F_NAME}=${F_CORPUS}")
  endif()
endfunction()
