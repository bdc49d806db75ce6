# The stand-in backend's source lists, named once for the build with tests (this folder's
# CMakeLists.txt) and the build without them (testing/standin_device_programs.cmake): a route
# file added to one list and not the other left the program unlinkable in a release build.
set(quarnel_testing_backend_sources ${CMAKE_CURRENT_LIST_DIR}/loopback_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presigned_storage.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_routes.cpp)
set(quarnel_standin_backend_route_sources ${CMAKE_CURRENT_LIST_DIR}/standin_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analytics_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/runtime_config_file.cpp)
