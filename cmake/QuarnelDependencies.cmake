# Every third-party package Quarnel builds against, found once, each under one imported target
# name that every library, test and benchmark uses:
#   nlohmann_json::nlohmann_json  ICU::uc ICU::i18n  Threads::Threads  Boost::headers
#   opencv_core opencv_imgproc opencv_imgcodecs opencv_dnn  OpenSSL::Crypto  CURL::libcurl
#   JPEG::JPEG
#   PkgConfig::plist (libplist-2.0)  x264_INCLUDE_DIRS  Quarnel::openh264_headers
#   PkgConfig::dbus (dbus-1)  PkgConfig::xcb_dpms (xcb, xcb-dpms)  PkgConfig::grpcpp (grpc++)  PkgConfig::libsecret (libsecret-1)
#   PkgConfig::avahi (avahi-client)  PkgConfig::tesseract (tesseract, lept)
#   PkgConfig::pangocairo (pangocairo, cairo)  Quarnel::wordnet  Quarnel::cld2
# and, for tests and benchmarks only, GTest::gtest GTest::gmock PkgConfig::httplib
# (cpp-httplib), PkgConfig::ffmpeg (libavcodec, libavutil, libswscale: the H.264 fixtures'
# encoder) and benchmark::benchmark.
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)
# OpenCV's four modules, found by their headers and libraries: Debian ships OpenCV's CMake
# package only with libopencv-dev, which installs every module with its dependencies (the
# contributed modules, the VTK viewer, GDAL: some 150 packages), none of which the code links.
find_path(QUARNEL_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
set(OpenCV_INCLUDE_DIRS ${QUARNEL_OPENCV_INCLUDE_DIR})
foreach(module core imgproc imgcodecs dnn)
  find_library(QUARNEL_OPENCV_${module}_LIBRARY NAMES opencv_${module} REQUIRED)
  add_library(opencv_${module} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(opencv_${module} PROPERTIES IMPORTED_LOCATION ${QUARNEL_OPENCV_${module}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QUARNEL_OPENCV_INCLUDE_DIR})
  if(NOT module STREQUAL core)
    set_property(TARGET opencv_${module} APPEND PROPERTY INTERFACE_LINK_LIBRARIES opencv_core)
  endif()
endforeach()
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(JPEG REQUIRED)
find_package(spdlog REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(plist REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
pkg_check_modules(ffmpeg REQUIRED IMPORTED_TARGET GLOBAL libavcodec libavutil libswscale)
pkg_check_modules(dbus REQUIRED IMPORTED_TARGET GLOBAL dbus-1)
# The X display's power state, read where no screen saver service says when the screens woke.
pkg_check_modules(xcb_dpms REQUIRED IMPORTED_TARGET GLOBAL xcb xcb-dpms)
pkg_check_modules(grpcpp REQUIRED IMPORTED_TARGET GLOBAL grpc++)
pkg_check_modules(libsecret REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
pkg_check_modules(avahi REQUIRED IMPORTED_TARGET GLOBAL avahi-client)
# The X server's key state, read for the key a tester holds to stop a run.
pkg_check_modules(xcb REQUIRED IMPORTED_TARGET GLOBAL xcb)
# libx264's header only (x264_INCLUDE_DIRS): the recorder loads the library with its first
# video, so nothing links it.
pkg_check_modules(x264 REQUIRED x264)
pkg_check_modules(tesseract REQUIRED IMPORTED_TARGET GLOBAL tesseract lept)
pkg_check_modules(pangocairo REQUIRED IMPORTED_TARGET GLOBAL pangocairo cairo)
# Coding clients' TOML configuration (Codex) is read and checked by a real TOML parser.
pkg_check_modules(tomlplusplus REQUIRED IMPORTED_TARGET GLOBAL tomlplusplus)

# Word classes and lemmas (WordNet) and the language of a text (CLD2) ship no CMake or
# pkg-config files.
find_library(QUARNEL_WORDNET_LIBRARY NAMES wordnet REQUIRED)
add_library(Quarnel::wordnet UNKNOWN IMPORTED GLOBAL)
set_target_properties(Quarnel::wordnet PROPERTIES IMPORTED_LOCATION ${QUARNEL_WORDNET_LIBRARY})
find_library(QUARNEL_CLD2_LIBRARY NAMES cld2 REQUIRED)
add_library(Quarnel::cld2 UNKNOWN IMPORTED GLOBAL)
set_target_properties(Quarnel::cld2 PROPERTIES IMPORTED_LOCATION ${QUARNEL_CLD2_LIBRARY})

if(QUARNEL_BUILD_TESTS OR QUARNEL_BUILD_BENCHMARKS OR QUARNEL_BUILD_STANDIN_DEVICE)
  # The loopback backend stand-in serves over cpp-httplib; the stand-in device's programs, built
  # without the tests for the demo, include it.
  pkg_check_modules(httplib REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
if(QUARNEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUARNEL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# OpenH264 (Quarnel::openh264_headers): its headers only. The stream decoder loads
# libopenh264 when it decodes its first stream, so the library is not linked.
find_path(QUARNEL_OPENH264_INCLUDE_DIR wels/codec_api.h REQUIRED)
add_library(Quarnel::openh264_headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Quarnel::openh264_headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${QUARNEL_OPENH264_INCLUDE_DIR})
