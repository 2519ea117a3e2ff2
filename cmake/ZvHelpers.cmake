# Helpers shared by every component's CMakeLists.txt.

# zv_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [THREADS])
# A GoogleTest program registered with CTest. THREADS marks tests whose code
# runs several threads or processes; only those are built in the
# ThreadSanitizer configuration, where every other test is left out.
function(zv_add_test)
  if(NOT ZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "THREADS" "NAME" "SOURCES;LIBS" ${ARGN})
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
    PROPERTIES TIMEOUT 300)
endfunction()
