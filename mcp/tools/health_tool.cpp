/*
 * Reports where the application was found and which folders and log file the server uses. The
 * folder and log paths are only composed here, not checked for existence.
 */
#include "core/agent_paths.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;

std::shared_ptr<const MCPTool> makeHealthTool(const ToolEnvironment& environment) {
  // The handler captures this reference, not a copy, so the launcher it refers to must outlive the
  // tool.
  const AppLauncher& launcher = environment.launcher;
  return std::make_shared<BasicTool>(
      "health",
      "Confirms the quarnel-mcp server is alive. Returns the path to the bundled Quarnel.app and the AgentImports "
      "drop folder.",
      [] { return json{{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}}; },
      [&launcher](const json*) {
        auto app = launcher.findQuarnelApp();
        auto root = core::AgentPaths::applicationSupport();
        std::string text = "quarnel-mcp is healthy.";
        // A failed lookup changes only this line; the answer still opens by reporting a healthy
        // server.
        text += "\n  Quarnel.app:      " + (app ? app->string() : std::string("<not found>"));
        text += "\n  AgentImports:     " + (root / "AgentImports").string();
        text += "\n  AgentRunRequests: " + (root / "AgentRunRequests").string();
        text += "\n  AgentResults:     " + (root / "AgentResults").string();
        text += "\n  MCP log file:     " + (core::AgentPaths::logsDirectory() / "mcp.log").string();
        return ToolsCallResult::text(text);
      });
}

}  // namespace quarnel::mcp
