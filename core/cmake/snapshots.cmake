# The context snapshot and the world-map text it carries.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/context_snapshot.cpp
)

quarnel_add_test(NAME core_snapshots_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/context_snapshot_test.cpp
  LIBS quarnel_core quarnel_testing)
