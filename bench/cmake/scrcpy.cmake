# Frames per second sustained from the stand-in device's stream feeder through the Android
# frame source at 1080 × 2400, against ffmpeg decoding the same H.264 bytes in the same run.
# The stand-in adb and its feeder are built here from their sources, because release builds
# leave the test stand-ins out; the device library and the fixture encoder come from the
# platform and direct-stream benchmarks.
set(QUARNEL_BENCH_SCRCPY_BIN ${CMAKE_CURRENT_BINARY_DIR}/scrcpy_standin)
add_executable(quarnel_bench_scrcpy_adb ${PROJECT_SOURCE_DIR}/testing/android/adb_main.cpp)
target_link_libraries(quarnel_bench_scrcpy_adb PRIVATE quarnel_bench_android_device)
add_executable(quarnel_bench_scrcpy_feeder ${PROJECT_SOURCE_DIR}/testing/scrcpy_feeder/feeder_main.cpp)
target_link_libraries(quarnel_bench_scrcpy_feeder PRIVATE quarnel_bench_android_device Threads::Threads)
set_target_properties(quarnel_bench_scrcpy_adb PROPERTIES OUTPUT_NAME adb RUNTIME_OUTPUT_DIRECTORY ${QUARNEL_BENCH_SCRCPY_BIN})
set_target_properties(quarnel_bench_scrcpy_feeder PROPERTIES
  OUTPUT_NAME scrcpy-feeder RUNTIME_OUTPUT_DIRECTORY ${QUARNEL_BENCH_SCRCPY_BIN})

quarnel_add_benchmark(scrcpy_bench SOURCES scrcpy_bench.cpp
  LIBS quarnel_direct_stream quarnel_bench_android_device quarnel_bench_h264_fixture)
target_compile_definitions(scrcpy_bench PRIVATE QUARNEL_BENCH_SCRCPY_BIN="${QUARNEL_BENCH_SCRCPY_BIN}")
add_dependencies(scrcpy_bench quarnel_bench_scrcpy_adb quarnel_bench_scrcpy_feeder)
