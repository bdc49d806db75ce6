# Tap round trips through the agent WebSocket client to the stand-in agent on loopback. The
# stand-in is compiled in, since the testing folder is not part of the release build.
find_package(Boost REQUIRED)
quarnel_add_benchmark(agent_device_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/agent_device_bench.cpp
          ${PROJECT_SOURCE_DIR}/testing/device_agent/standin_device_agent.cpp
  LIBS quarnel_agent_device Boost::headers)
