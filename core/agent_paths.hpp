// Where the desktop application and quarnel-mcp exchange their files. Every location is
// computed afresh on each call, so a changed environment (tests) is seen at once.
#pragma once

#include <filesystem>

namespace quarnel::core {

struct AgentPaths {
  // The user's application-support folder plus "Quarnel": base of every exchange folder.
  static std::filesystem::path applicationSupport();
  static std::filesystem::path agentImportsDirectory();         // "AgentImports"
  static std::filesystem::path legacyCursorImportsDirectory();  // "CursorImports", still watched, never written here
  static std::filesystem::path agentResultsDirectory();         // "AgentResults"
  static std::filesystem::path agentRunRequestsDirectory();     // "AgentRunRequests"
  static std::filesystem::path agentMCPDirectory();             // "AgentMCP"
  static std::filesystem::path agentActivityFile();             // "AgentMCP/activity.json"
  static std::filesystem::path agentContextFile();              // "AgentMCP/context.json"
  // The MCP server's log folder; not below the base folder (the state home, "Quarnel/logs").
  static std::filesystem::path logsDirectory();

  // Each makes sure its folder exists. A failure is dropped on purpose: the write into the
  // folder that follows fails with the file system's own reason, which its caller reports.
  static void ensureAgentImportsDirectoryExists();
  static void ensureAgentResultsDirectoryExists();
  static void ensureAgentMCPDirectoryExists();
  static void ensureAgentRunRequestsDirectoryExists();

 private:
  static void ensureDirectoryExists(const std::filesystem::path& directory);
};

}  // namespace quarnel::core
