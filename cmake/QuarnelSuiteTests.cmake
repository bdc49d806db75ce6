# Run by ctest (through each test directory's TEST_INCLUDE_FILES) before it runs anything:
# lists the tests of one test program and adds one ctest test per test suite, which runs that
# suite's cases in one process. Starting a sanitized test program costs one to two seconds of
# processor time (it loads a few hundred shared libraries), so a process per case spent more
# than the cases themselves. The list is made again only when the program is newer than it.
# Each suite writes its gtest JSON report beside the list; scripts/test.sh reads the reports
# for the cases that skipped themselves, since a suite with one skipped case still passes.
#
# Inputs: QUARNEL_TEST_PROGRAM, QUARNEL_TEST_LIST (the generated file), QUARNEL_TEST_INCLUDE
# (the file that set these), QUARNEL_TEST_REPORTS (a folder), QUARNEL_TEST_ENVIRONMENT
# (NAME=value), QUARNEL_TEST_SERIAL (the suites that run with nothing beside them).

if(NOT EXISTS "${QUARNEL_TEST_PROGRAM}")
  get_filename_component(missing "${QUARNEL_TEST_PROGRAM}" NAME)
  add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${QUARNEL_TEST_LIST}" OR "${QUARNEL_TEST_PROGRAM}" IS_NEWER_THAN "${QUARNEL_TEST_LIST}" OR
   "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${QUARNEL_TEST_LIST}" OR
   "${QUARNEL_TEST_INCLUDE}" IS_NEWER_THAN "${QUARNEL_TEST_LIST}")
  get_filename_component(folder "${QUARNEL_TEST_PROGRAM}" DIRECTORY)
  execute_process(COMMAND "${QUARNEL_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${folder}" TIMEOUT 300 OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${QUARNEL_TEST_PROGRAM} (${status}):\n${listing}")
  endif()
  get_filename_component(program "${QUARNEL_TEST_PROGRAM}" NAME)
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    # A suite line ends in "." (typed and parameterised suites add a comment); cases are
    # indented under it.
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        continue()
      endif()
      set(name "${program}:${suite}")
      string(REPLACE "/" "_" report "${program}.${suite}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${QUARNEL_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==]"
        " [==[--gtest_output=json:${QUARNEL_TEST_REPORTS}/${report}.json]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${folder}]==]"
        " ENVIRONMENT [==[${QUARNEL_TEST_ENVIRONMENT}]==])\n")
      list(FIND QUARNEL_TEST_SERIAL "${suite}" serial)
      if(NOT serial EQUAL -1)
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${QUARNEL_TEST_LIST}" "${script}")
endif()
include("${QUARNEL_TEST_LIST}")
