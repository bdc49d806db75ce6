# The secret store in its own library, so that programs that keep no secrets (quarnel-mcp)
# pull in neither libsecret nor GLib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

add_library(quarnel_secret_store STATIC ${CMAKE_CURRENT_SOURCE_DIR}/secret_store.cpp)
target_link_libraries(quarnel_secret_store PUBLIC quarnel_base PRIVATE PkgConfig::LIBSECRET)

# The Secret Service cases skip themselves when no Secret Service answers;
# scripts/checks/secret-service.sh runs them against a real keyring.
quarnel_add_test(NAME base_secret_store_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/secret_store_test.cpp
  LIBS quarnel_secret_store)
