# Opening a project of 200 tests × 20 steps with the test folders read in parallel.
quarnel_add_benchmark(projects_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/projects_bench.cpp
  LIBS quarnel_projects)
