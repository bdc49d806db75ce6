# Decoding a 1080 × 2400 H.264 stream through the stream decoder, against ffmpeg decoding the
# same bytes in one run. The fixture encoder is built here from its source because release
# builds leave the test fixtures out.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUARNEL_BENCH_H264_AV REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
add_library(quarnel_bench_h264_fixture STATIC ${PROJECT_SOURCE_DIR}/testing/h264/h264_fixture.cpp)
target_include_directories(quarnel_bench_h264_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quarnel_bench_h264_fixture PRIVATE PkgConfig::QUARNEL_BENCH_H264_AV)

quarnel_add_benchmark(direct_stream_bench SOURCES direct_stream_bench.cpp
  LIBS quarnel_direct_stream quarnel_bench_h264_fixture)
