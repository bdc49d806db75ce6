# quarnel_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ... [DEFINITIONS d ... [DEFINED_IN a_test.cpp ...]]
#                  [DEPENDS t ...] [NO_UNITY])
# One executable per module's test groups (a few where a group needs a different process
# image); ctest runs each of its test suites as a test of its own, in parallel. DEFINITIONS
# are compile definitions of the test sources, DEPENDS programs the tests start and so must be
# built first. NO_UNITY compiles each source on its own, for a program whose files cannot share
# a translation unit (every program's files share one today: give file-local helpers names of
# their own, or move a helper several files need into the module's test rig).

function(quarnel_add_test)
  if(NOT QUARNEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_UNITY" "NAME" "SOURCES;LIBS;DEFINITIONS;DEFINED_IN;DEPENDS;SERIAL_SUITES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Compiled unoptimised in the sanitized tree (the top CMakeLists.txt says why).
  set_target_properties(${T_NAME} PROPERTIES QUARNEL_TEST_CODE ON)
  if(T_NO_UNITY)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD OFF)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The source folder reaches the tests through the environment only: a path compiled into
  # every test object would keep a clone in another folder from reusing the compiler cache.
  # Definitions that hold build paths go only on the sources that read them (DEFINED_IN), for
  # the same reason.
  if(T_DEFINITIONS AND T_DEFINED_IN)
    set_source_files_properties(${T_DEFINED_IN} TARGET_DIRECTORY ${T_NAME}
      PROPERTIES COMPILE_DEFINITIONS "${T_DEFINITIONS}")
  elseif(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  quarnel_precompile_test_headers(${T_NAME})
  # ctest lists the program's suites when it starts (QuarnelSuiteTests.cmake), one test each.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(QUARNEL_TEST_PROGRAM [==[$<TARGET_FILE:${T_NAME}>]==])
set(QUARNEL_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake]==])
set(QUARNEL_TEST_INCLUDE [==[${include_file}]==])
set(QUARNEL_TEST_REPORTS [==[${PROJECT_BINARY_DIR}/test-reports]==])
set(QUARNEL_TEST_ENVIRONMENT [==[QUARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}]==])
set(QUARNEL_TEST_SERIAL [==[${T_SERIAL_SUITES}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QuarnelSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
