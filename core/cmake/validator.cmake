# The test validator of agent-authored test files, and quarnel-validate, which runs it over
# one file from the command line.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/test_validator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/interaction_rules.cpp
)

add_executable(quarnel-validate ${CMAKE_CURRENT_SOURCE_DIR}/tools/validate_main.cpp)
target_link_libraries(quarnel-validate PRIVATE quarnel_core)

quarnel_add_test(NAME core_validator_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_validator_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/interaction_rules_test.cpp
  LIBS quarnel_core quarnel_testing)

# The command-line program is tested as a child process, the way the main job runs it.
quarnel_add_test(NAME core_validate_tool_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tools/validate_main_test.cpp
  LIBS quarnel_core quarnel_testing)
if(TARGET core_validate_tool_test)
  add_dependencies(core_validate_tool_test quarnel-validate)
  target_compile_definitions(core_validate_tool_test PRIVATE
    QUARNEL_VALIDATE_PROGRAM="$<TARGET_FILE:quarnel-validate>")
endif()
