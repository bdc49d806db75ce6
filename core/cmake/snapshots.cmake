# The context snapshot and the world-map text it carries.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/context_snapshot.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/exploration_synopsis.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/world_map_text.cpp
)
# Character counting by grapheme clusters; ICU stays out of our headers.
target_link_libraries(quarnel_core PRIVATE ICU::uc ICU::i18n)

quarnel_add_test(NAME core_snapshots_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/context_snapshot_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/exploration_synopsis_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/world_map_text_test.cpp
  LIBS quarnel_core quarnel_testing)
