# Base64 in the standard and the URL-safe alphabet.
target_sources(quarnel_base PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/base64.cpp)

quarnel_add_test(NAME base_base64_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/base64_test.cpp
  LIBS quarnel_base)
