# One typed prompt call of the inference client against the loopback inference stand-in,
# alone (p50/p99) and five at once. The stand-ins are compiled in, since the testing folder
# is not part of the release build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUARNEL_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
quarnel_add_benchmark(inference_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inference_bench.cpp
          ${PROJECT_SOURCE_DIR}/testing/backend/loopback_backend.cpp
          ${PROJECT_SOURCE_DIR}/testing/inference_backend/inference_backend.cpp
  LIBS quarnel_inference PkgConfig::QUARNEL_BENCH_HTTPLIB OpenSSL::Crypto)
