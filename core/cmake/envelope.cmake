# Validation findings and the result envelope that carries them back to the agent.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/validation_issue.cpp
)

quarnel_add_test(NAME core_validation_issue_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/validation_issue_test.cpp
  LIBS quarnel_core quarnel_testing)
