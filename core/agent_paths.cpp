/*
 * Builds the exchange paths by appending fixed names to one of two roots: the user's
 * application-support folder, or the state folder for logs. The accessors only compute a path and
 * touch no disk; the ensure functions take such a path and pass it on to be created. A root that
 * cannot be determined ends the process, so callers get a path or never return.
 */
#include "core/agent_paths.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/data_roots.hpp"
#include "base/files.hpp"

namespace quarnel::core {

std::filesystem::path AgentPaths::applicationSupport() {
  try {
    return base::userApplicationSupportDirectory() / "Quarnel";
  } catch (const std::exception& error) {
    // Without a base folder nothing can be exchanged; there is no fallback location.
    std::fprintf(stderr, "Fatal: %s\n", error.what());
    // Aborting here means no accessor built on this one needs its own error path.
    std::abort();
  }
}

std::filesystem::path AgentPaths::agentImportsDirectory() { return applicationSupport() / "AgentImports"; }
std::filesystem::path AgentPaths::legacyCursorImportsDirectory() { return applicationSupport() / "CursorImports"; }
std::filesystem::path AgentPaths::agentResultsDirectory() { return applicationSupport() / "AgentResults"; }
std::filesystem::path AgentPaths::agentRunRequestsDirectory() { return applicationSupport() / "AgentRunRequests"; }
std::filesystem::path AgentPaths::agentMCPDirectory() { return applicationSupport() / "AgentMCP"; }
std::filesystem::path AgentPaths::agentActivityFile() { return agentMCPDirectory() / "activity.json"; }
std::filesystem::path AgentPaths::agentContextFile() { return agentMCPDirectory() / "context.json"; }

std::filesystem::path AgentPaths::logsDirectory() {
  try {
    return base::userStateDirectory() / "Quarnel" / "logs";
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Fatal: %s\n", error.what());
    std::abort();
  }
}

void AgentPaths::ensureAgentImportsDirectoryExists() { ensureDirectoryExists(agentImportsDirectory()); }
void AgentPaths::ensureAgentResultsDirectoryExists() { ensureDirectoryExists(agentResultsDirectory()); }
void AgentPaths::ensureAgentMCPDirectoryExists() { ensureDirectoryExists(agentMCPDirectory()); }
void AgentPaths::ensureAgentRunRequestsDirectoryExists() { ensureDirectoryExists(agentRunRequestsDirectory()); }

// The cast discards the result explicitly, so callers must not take a normal return as proof that
// the folder exists.
void AgentPaths::ensureDirectoryExists(const std::filesystem::path& directory) {
  (void)base::ensureDirectory(directory);
}

}  // namespace quarnel::core
