# The active target's connection indicator follows the device agent's states, so it lives in a
# library that may link the agent's side of injection.
add_library(quarnel_active_target STATIC ${CMAKE_CURRENT_LIST_DIR}/../event_injection_mode.cpp)
target_include_directories(quarnel_active_target PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_active_target PUBLIC quarnel_agent_injection)

quarnel_add_test(NAME injection_active_target_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../event_injection_mode_test.cpp
  LIBS quarnel_active_target quarnel_testing)
