# Validation findings and the result envelope that carries them back to the agent.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/validation_issue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/result_envelope.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/result_envelope_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/result_envelope_lifecycle.cpp
)

quarnel_add_test(NAME core_validation_issue_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/validation_issue_test.cpp
  LIBS quarnel_core quarnel_testing)
quarnel_add_test(NAME core_envelope_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/result_envelope_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/result_envelope_lifecycle_test.cpp
  LIBS quarnel_core quarnel_testing)
