# The device-agent injector speaks the agent's command protocol, and the agent's library is
# built after this one, so it lives in a small library of its own that may link both.
add_library(quarnel_agent_injection STATIC ${CMAKE_CURRENT_LIST_DIR}/../xcuitest_agent_injector.cpp)
target_include_directories(quarnel_agent_injection PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_agent_injection PUBLIC quarnel_injection quarnel_agent_device)

quarnel_add_test(NAME injection_agent_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../xcuitest_agent_injector_test.cpp
  LIBS quarnel_agent_injection quarnel_device_agent_standin quarnel_testing)
