/*
 * Checks the computed locations against a temporary home, then the creation of folders on disk.
 * Each test sets up its TemporaryHome first, because the paths are worked out from the environment
 * on each call.
 */
#include "core/agent_paths.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

TEST(AgentPaths, LaysEveryExchangeFolderBelowTheBase) {
  testing::TemporaryHome home;
  auto base = home.dataHome() / "Quarnel";
  EXPECT_EQ(AgentPaths::applicationSupport(), base);
  EXPECT_EQ(AgentPaths::agentImportsDirectory(), base / "AgentImports");
  EXPECT_EQ(AgentPaths::legacyCursorImportsDirectory(), base / "CursorImports");
  EXPECT_EQ(AgentPaths::agentResultsDirectory(), base / "AgentResults");
  EXPECT_EQ(AgentPaths::agentRunRequestsDirectory(), base / "AgentRunRequests");
  EXPECT_EQ(AgentPaths::agentMCPDirectory(), base / "AgentMCP");
  EXPECT_EQ(AgentPaths::agentActivityFile(), base / "AgentMCP" / "activity.json");
  EXPECT_EQ(AgentPaths::agentContextFile(), base / "AgentMCP" / "context.json");
  // Logs are compared with the state home, since they do not share the base of the folders above.
  EXPECT_EQ(AgentPaths::logsDirectory(), home.stateHome() / "Quarnel" / "logs");
}

TEST(AgentPaths, EnsuringCreatesTheBaseTooAndToleratesWhatIsThere) {
  testing::TemporaryHome home;
  // The base must be missing at the start, or the next call would not show that parent folders are
  // created too.
  ASSERT_FALSE(std::filesystem::exists(AgentPaths::applicationSupport()));
  AgentPaths::ensureAgentResultsDirectoryExists();
  EXPECT_TRUE(std::filesystem::is_directory(AgentPaths::agentResultsDirectory()));
  AgentPaths::ensureAgentResultsDirectoryExists();  // idempotent
  // This write needs the base folder that the results call has already created; the temporary
  // stream closes the file before the next statement.
  std::ofstream(AgentPaths::agentMCPDirectory()) << "in the way";
  AgentPaths::ensureAgentMCPDirectoryExists();  // a file in the way: nothing happens, nothing thrown
  EXPECT_TRUE(std::filesystem::is_regular_file(AgentPaths::agentMCPDirectory()));
  AgentPaths::ensureAgentImportsDirectoryExists();
  AgentPaths::ensureAgentRunRequestsDirectoryExists();
  EXPECT_TRUE(std::filesystem::is_directory(AgentPaths::agentImportsDirectory()));
  EXPECT_TRUE(std::filesystem::is_directory(AgentPaths::agentRunRequestsDirectory()));
}

}  // namespace
}  // namespace quarnel::core
