# The Android device's screen metrics read through adb (screen size, stable system-bar insets)
# and the first-existing-path lookup, with their tests against a scripted adb.
target_sources(quarnel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../android_screen_metrics.cpp)

quarnel_add_test(NAME platform_app_control_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../android_screen_metrics_test.cpp
  LIBS quarnel_platform quarnel_testing)
