# The Android device's screen metrics read through adb (screen size, stable system-bar insets)
# and the first-existing-path lookup, with their tests against a scripted adb; and the closing
# of apps by name and going home on every kind of target, against the stand-in xcrun and adb.
target_sources(quarnel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../android_screen_metrics.cpp)
# App names are compared after full Unicode lower-casing.
target_link_libraries(quarnel_platform PRIVATE ICU::uc)

quarnel_add_test(NAME platform_app_control_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../adb_locator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../android_screen_metrics_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../app_closing_test.cpp
  LIBS quarnel_platform quarnel_android_standin quarnel_xcrun_standin quarnel_testing)
