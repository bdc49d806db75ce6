# The iOS build side of the platform: the build pipeline's values, the pipeline that builds
# the app under test with xcodebuild and installs it on a simulator, and its tests against
# the stand-in Xcode tools.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUARNEL_IOS_BUILD_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
target_sources(quarnel_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../build_pipeline_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../build_pipeline_service.cpp)
target_link_libraries(quarnel_platform PRIVATE PkgConfig::QUARNEL_IOS_BUILD_PLIST ICU::uc)

quarnel_add_test(NAME platform_ios_build_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../build_pipeline_service_test.cpp
  LIBS quarnel_platform quarnel_ios_build_tools_standin quarnel_testing)
