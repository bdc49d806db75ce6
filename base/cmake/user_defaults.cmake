# The user-defaults store shared by every process of the user.
target_sources(quarnel_base PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/user_defaults.cpp)

quarnel_add_test(NAME base_user_defaults_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/user_defaults_test.cpp
  LIBS quarnel_base quarnel_testing)
