# Delivery latency of the cross-process bus among three instances on loopback sockets.
quarnel_add_benchmark(instances_bus_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/instances_bus_bench.cpp
  LIBS quarnel_instances)
