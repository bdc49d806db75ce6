# Long-running children (a runner, a stream server, tar fed through standard input): started
# directly, watched while they run, stopped or awaited.
target_sources(quarnel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../child_process.cpp)

quarnel_add_test(NAME platform_child_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../child_process_test.cpp
  LIBS quarnel_platform quarnel_testing)
