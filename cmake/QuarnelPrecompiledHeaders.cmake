# Precompiled headers. Most of a translation unit's time here went to parsing GoogleTest,
# GoogleMock, nlohmann/json and the standard library again for every file; each is parsed
# once per build instead. All sanitized targets share one precompiled header of each kind
# (REUSE_FROM), which the compiler accepts because they are compiled with the same options. Targets
# built with other options (the unsanitized stand-in tools) keep parsing as before.
#
#   quarnel_precompile_product_headers(target)  the JSON library and the standard headers
#   quarnel_precompile_test_headers(target)     the same, plus GoogleTest and GoogleMock
#
# On by default, as CI builds: CI builds from a fresh clone, so its compiler cache is cold
# whichever way, and a cold build costs less with them. Measured per translation unit (clang,
# the dev preset, no cache): 8 sources of core, model and base and their tests took 67 s of
# processor time with the precompiled headers and 115 s without (1.7x), the two headers
# themselves 23 s once. The price is the cache across checkouts: a precompiled header holds its
# checkout's absolute paths, so another folder's build of the same file misses. Several
# checkouts of one machine that share a cache (work trees) configure with
# -DQUARNEL_PRECOMPILED_HEADERS=OFF and hit each other's compiles; every source must therefore
# include what it uses (the build without them is what shows a missing include).
option(QUARNEL_PRECOMPILED_HEADERS "Precompile the widely included third-party headers" ON)

set(QUARNEL_PCH_STANDARD_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
  <thread> <unordered_map> <utility> <variant> <vector>)

# ccache caches compiles that use a precompiled header only when told that the header's
# macros and time stamps may be trusted.
if(QUARNEL_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER
    /usr/bin/env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# Clang stamps a precompiled header with its build time and refuses it once the stamp is older
# than the header's inputs, which defeats ccache; without the stamp the header is reused.
if(QUARNEL_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# The options every sanitized target is compiled with; folders that change them (the
# stand-in tools) compile without the shared headers.
get_directory_property(QUARNEL_PCH_COMPILE_OPTIONS COMPILE_OPTIONS)

function(quarnel_pch_applies result)
  get_directory_property(options COMPILE_OPTIONS)
  if(QUARNEL_PRECOMPILED_HEADERS AND "${options}" STREQUAL "${QUARNEL_PCH_COMPILE_OPTIONS}")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(quarnel_precompile_product_headers target)
  quarnel_pch_applies(applies)
  if(NOT applies)
    return()
  endif()
  if(NOT TARGET quarnel_product_pch)
    add_library(quarnel_product_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    target_link_libraries(quarnel_product_pch PRIVATE nlohmann_json::nlohmann_json)
    target_precompile_headers(quarnel_product_pch PRIVATE ${QUARNEL_PCH_STANDARD_HEADERS} <nlohmann/json.hpp>)
  endif()
  target_precompile_headers(${target} REUSE_FROM quarnel_product_pch)
endfunction()

function(quarnel_precompile_test_headers target)
  quarnel_pch_applies(applies)
  if(NOT applies)
    return()
  endif()
  if(NOT TARGET quarnel_test_pch)
    add_library(quarnel_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    # Compiled as the test programs that reuse it are.
    set_target_properties(quarnel_test_pch PROPERTIES QUARNEL_TEST_CODE ON)
    target_link_libraries(quarnel_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_precompile_headers(quarnel_test_pch PRIVATE
      ${QUARNEL_PCH_STANDARD_HEADERS} <nlohmann/json.hpp> <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM quarnel_test_pch)
endfunction()
