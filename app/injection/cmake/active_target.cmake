# The active target binds the device agent's injector and the live frame stream, and its
# connection indicator follows the agent's states, so both live in a library that may link
# the agent's side of injection and the capture service.
add_library(quarnel_active_target STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../active_target_coordinator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../active_target_installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../event_injection_mode.cpp
)
target_include_directories(quarnel_active_target PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_active_target PUBLIC quarnel_agent_injection quarnel_direct_stream)

quarnel_add_test(NAME injection_active_target_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../active_target_coordinator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../event_injection_mode_test.cpp
  LIBS quarnel_active_target quarnel_android_standin quarnel_device_agent_standin quarnel_xcode_tools_standin
       quarnel_testing)
