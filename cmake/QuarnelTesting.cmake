# quarnel_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ...)
# One executable per test group keeps a half-finished group from breaking the others' builds
# and lets ctest run groups in parallel.
include(GoogleTest)

function(quarnel_add_test)
  if(NOT QUARNEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE QUARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QUARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
