# The stand-in Android device's programs alone (adb, emulator, standin-screencap and the
# screen-stream feeder), for a build without tests: the README's demo runs the application
# against them. The same targets and output folder as testing/android and
# testing/scrcpy_feeder define in a build with tests, without their fixtures and tests.
set(quarnel_standin_source ${PROJECT_SOURCE_DIR}/testing)
set(QUARNEL_ANDROID_STANDIN_BIN ${PROJECT_BINARY_DIR}/testing/android/bin)

add_library(quarnel_android_standin_device STATIC ${quarnel_standin_source}/android/standin_device.cpp
  ${quarnel_standin_source}/android/standin_slider.cpp ${quarnel_standin_source}/android/standin_scroll_surfaces.cpp)
target_include_directories(quarnel_android_standin_device PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_android_standin_device PUBLIC nlohmann_json::nlohmann_json)

add_library(quarnel_screen_render STATIC ${quarnel_standin_source}/screen_render/screen_render.cpp)
target_include_directories(quarnel_screen_render PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_screen_render PRIVATE PkgConfig::pangocairo)

add_library(quarnel_browser_device STATIC ${quarnel_standin_source}/browser_device/devtools_client.cpp
  ${quarnel_standin_source}/browser_device/browser_device.cpp)
target_include_directories(quarnel_browser_device PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_browser_device PUBLIC quarnel_android_standin_device PRIVATE Boost::headers Threads::Threads)

foreach(tool adb emulator)
  add_executable(quarnel_standin_${tool} ${quarnel_standin_source}/android/${tool}_main.cpp)
  target_link_libraries(quarnel_standin_${tool} PRIVATE quarnel_android_standin_device quarnel_browser_device)
  set_target_properties(quarnel_standin_${tool} PROPERTIES
    OUTPUT_NAME ${tool} RUNTIME_OUTPUT_DIRECTORY ${QUARNEL_ANDROID_STANDIN_BIN})
endforeach()
add_executable(quarnel_standin_screencap ${quarnel_standin_source}/android/screencap_main.cpp)
target_link_libraries(quarnel_standin_screencap PRIVATE quarnel_android_standin_device quarnel_screen_render)
set_target_properties(quarnel_standin_screencap PROPERTIES
  OUTPUT_NAME standin-screencap RUNTIME_OUTPUT_DIRECTORY ${QUARNEL_ANDROID_STANDIN_BIN})
add_executable(quarnel_scrcpy_feeder ${quarnel_standin_source}/scrcpy_feeder/feeder_main.cpp
  ${quarnel_standin_source}/h264/h264_fixture.cpp)
target_link_libraries(quarnel_scrcpy_feeder PRIVATE quarnel_android_standin_device quarnel_browser_device
  PkgConfig::ffmpeg Threads::Threads)
set_target_properties(quarnel_scrcpy_feeder PROPERTIES
  OUTPUT_NAME scrcpy-feeder RUNTIME_OUTPUT_DIRECTORY ${QUARNEL_ANDROID_STANDIN_BIN})

# The stand-in backend program a person signs in to (`bash scripts/run.sh window`), as
# testing/backend defines it in a build with tests.
include(${quarnel_standin_source}/backend/sources.cmake)
add_library(quarnel_testing_backend STATIC ${quarnel_testing_backend_sources})
target_include_directories(quarnel_testing_backend PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_testing_backend PUBLIC quarnel_base
  PRIVATE PkgConfig::httplib OpenSSL::Crypto nlohmann_json::nlohmann_json)
add_library(quarnel_standin_backend_routes STATIC ${quarnel_standin_backend_route_sources})
target_link_libraries(quarnel_standin_backend_routes PUBLIC quarnel_testing_backend PRIVATE nlohmann_json::nlohmann_json)
add_library(quarnel_testing_inference_backend STATIC ${quarnel_standin_source}/inference_backend/inference_backend.cpp)
target_include_directories(quarnel_testing_inference_backend PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_testing_inference_backend PUBLIC quarnel_testing_backend nlohmann_json::nlohmann_json)
add_executable(quarnel-standin-backend ${quarnel_standin_source}/backend/standin_backend_main.cpp)
target_link_libraries(quarnel-standin-backend PRIVATE quarnel_standin_backend_routes quarnel_testing_inference_backend)
set_target_properties(quarnel-standin-backend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/testing/backend)

# The fixtures the engine benchmarks drive that device with, as testing/android and
# testing/vision define them in a build with tests.
add_library(quarnel_android_standin STATIC ${quarnel_standin_source}/android/android_standin.cpp)
target_link_libraries(quarnel_android_standin PUBLIC quarnel_android_standin_device)
target_compile_definitions(quarnel_android_standin PRIVATE
  QUARNEL_ANDROID_STANDIN_BIN="${QUARNEL_ANDROID_STANDIN_BIN}")
add_dependencies(quarnel_android_standin quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap
  quarnel_scrcpy_feeder)
add_library(quarnel_android_screencap_source STATIC ${quarnel_standin_source}/android/screencap_source.cpp)
target_link_libraries(quarnel_android_screencap_source PUBLIC quarnel_android_standin quarnel_injection quarnel_platform)
add_library(quarnel_vision_screens STATIC ${quarnel_standin_source}/vision/screens.cpp)
target_include_directories(quarnel_vision_screens PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_vision_screens PUBLIC quarnel_screen_render)
target_compile_definitions(quarnel_vision_screens PRIVATE QUARNEL_VISION_PHOTOS="${quarnel_standin_source}/vision/photos")
