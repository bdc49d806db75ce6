# The agent-authored test file and the healing toolbox text.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/agent_test_schema.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/healing_toolbox.cpp
)
# File names keep letters, marks and digits of every script: ICU knows which those are.
target_link_libraries(quarnel_core PRIVATE ICU::uc)

quarnel_add_test(NAME core_agent_test_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/agent_test_schema_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/healing_toolbox_test.cpp
  LIBS quarnel_core quarnel_testing)
