# The tile grid of a full screen against one bare recognition pass, and the 64-bit screen hash.
# The screen renderer is compiled in directly: test fixtures are not built in this preset.
find_package(PkgConfig REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
pkg_check_modules(QUARNEL_BENCH_PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo)
pkg_check_modules(QUARNEL_BENCH_TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
quarnel_add_benchmark(vision_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../vision_bench.cpp
    ${PROJECT_SOURCE_DIR}/testing/screen_render/screen_render.cpp
    ${PROJECT_SOURCE_DIR}/testing/vision/screens.cpp
  LIBS quarnel_vision PkgConfig::QUARNEL_BENCH_PANGOCAIRO PkgConfig::QUARNEL_BENCH_TESSERACT opencv_imgproc opencv_imgcodecs
       OpenMP::OpenMP_CXX)
