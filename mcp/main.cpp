// quarnel-mcp: the MCP server an AI coding client starts on its standard input and output.
// It registers its tools, serves until standard input ends and every running tool call has
// answered, and exits with status 0.
#include <malloc.h>

#include <csignal>

#include "base/clock.hpp"
#include "core/agent_paths.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/logger.hpp"
#include "mcp/quarnel_launcher.hpp"
#include "mcp/server.hpp"

int main() {
  using namespace quarnel;
  // A client that goes away must not kill calls still writing their files; writes to the
  // closed pipe just fail.
  std::signal(SIGPIPE, SIG_IGN);
  // Every tools/list builds and frees a few megabytes of schema; without a trim threshold
  // glibc hands that memory back and asks for it again on each call.
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
  const mcp::ServerInfo serverInfo{"quarnel-mcp", "0.2.0"};
  mcp::ToolRegistry registry;
  core::AgentPaths::ensureAgentImportsDirectoryExists();
  core::AgentPaths::ensureAgentRunRequestsDirectoryExists();

  base::SystemClock clock;
  mcp::QuarnelLauncher launcher;
  mcp::ToolEnvironment environment{clock, launcher};
  for (auto& tool : mcp::makeTools(environment)) registry.registerTool(std::move(tool));

  {
    mcp::MCPServer server(registry, serverInfo);
    server.run();
  }
  mcp::Logger::flush();
  return 0;
}
