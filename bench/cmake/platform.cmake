# The cost of one injected tap through the adb injector, against a bare `adb shell input tap`
# of the same stand-in device. The stand-in is built here from its sources because release
# builds leave the test stand-ins out.
add_library(quarnel_bench_android_device STATIC ${PROJECT_SOURCE_DIR}/testing/android/standin_device.cpp)
target_include_directories(quarnel_bench_android_device PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_bench_android_device PUBLIC nlohmann_json::nlohmann_json)
add_executable(quarnel_bench_standin_adb ${PROJECT_SOURCE_DIR}/testing/android/adb_main.cpp)
target_link_libraries(quarnel_bench_standin_adb PRIVATE quarnel_bench_android_device)
set_target_properties(quarnel_bench_standin_adb PROPERTIES
  OUTPUT_NAME adb RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/platform_standin)

quarnel_add_benchmark(platform_injection_bench SOURCES platform_injection_bench.cpp
  LIBS quarnel_injection quarnel_bench_android_device)
target_compile_definitions(platform_injection_bench PRIVATE
  QUARNEL_BENCH_STANDIN_BIN="${CMAKE_CURRENT_BINARY_DIR}/platform_standin")
add_dependencies(platform_injection_bench quarnel_bench_standin_adb)
