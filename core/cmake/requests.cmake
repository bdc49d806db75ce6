# Request records of the run-request folder (run, explore, library) and the activity snapshot.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/run_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/explore_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/library_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/activity_snapshot.cpp
)

quarnel_add_test(NAME core_requests_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/run_request_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/explore_request_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/library_request_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/activity_snapshot_test.cpp
  LIBS quarnel_core quarnel_testing)
