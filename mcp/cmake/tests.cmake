# The server's tests: records, log, result polling, traces and tools in process, and the
# program itself driven as a child process over its standard input and output.
quarnel_add_test(NAME mcp_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/json_rpc_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/logger_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/quarnel_launcher_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/result_file_store_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/server_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/trace_image_reader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/tools_test.cpp
  LIBS quarnel_mcp quarnel_testing JPEG::JPEG)

if(QUARNEL_BUILD_TESTS)
  quarnel_add_test(NAME mcp_process_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_process_test.cpp
    LIBS quarnel_mcp quarnel_testing)
  target_compile_definitions(mcp_process_test PRIVATE
    QUARNEL_MCP_BINARY="$<TARGET_FILE:quarnel-mcp>")
  add_dependencies(mcp_process_test quarnel-mcp)
endif()
