# Runtime building blocks of quarnel_base: clocks and cancellation, the main-loop executor,
# observable values and tagged logging. Boost stays private: no base/ header includes it.
find_package(Boost 1.81 REQUIRED)

target_sources(quarnel_base PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cancellation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/clock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/executor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/log.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/repeating_timer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/serial_queue.cpp
)
target_link_libraries(quarnel_base PRIVATE Boost::headers)

quarnel_add_test(NAME base_runtime_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/cancellation_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/clock_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/executor_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/observable_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/log_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/repeating_timer_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/serial_queue_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/task_group_test.cpp
  LIBS quarnel_base)
