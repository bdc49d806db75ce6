# What agents are taught about authoring tests: the create_test input schema and the
# authoring contract, plus a small program that prints them for checks outside C++.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/input_schema.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/authoring_contract.cpp)

add_executable(quarnel-print-schema ${CMAKE_CURRENT_SOURCE_DIR}/tools/print_schema_main.cpp)
target_link_libraries(quarnel-print-schema PRIVATE quarnel_core)

quarnel_add_test(NAME core_authoring_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/input_schema_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/authoring_contract_test.cpp
  LIBS quarnel_core quarnel_testing)
