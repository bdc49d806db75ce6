# quarnel-mcp against the MCP SDK's reference server (@modelcontextprotocol/server-everything
# from testing/mcp_client's lock file), both driven by the same line client: start to the
# first tools/list answer, 200 tools/list round trips, idle resident memory.
quarnel_add_benchmark(mcp_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mcp_bench.cpp LIBS quarnel_mcp)
target_compile_definitions(mcp_bench PRIVATE QUARNEL_MCP_BINARY="$<TARGET_FILE:quarnel-mcp>")
add_dependencies(mcp_bench quarnel-mcp)
