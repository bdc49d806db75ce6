/*
 * Checks that isExploreFlowEnabled answers true by default and that, of the values tried, a stored
 * boolean false alone turns it off.
 */
#include "app/shell/internal/explore_root.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "base/user_defaults.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell::internal {
namespace {

TEST(ExploreFlowSwitch, OnlyABoolFalseTurnsAgentExplorationOff) {
  testing::TemporaryHome home;
  base::UserDefaults defaults(home.root() / "defaults.json");
  struct Case {
    const char* what;
    std::function<void()> store;
    bool enabled;
  };
  // The text and the zero show that the stored type counts: a value that would merely convert to
  // false leaves the flow on.
  const std::vector<Case> cases = {
      {"absent", [&] { defaults.remove("AgentExploreFlowEnabled"); }, true},
      {"false", [&] { defaults.setBoolean("AgentExploreFlowEnabled", false); }, false},
      {"true", [&] { defaults.setBoolean("AgentExploreFlowEnabled", true); }, true},
      {"a text", [&] { defaults.setString("AgentExploreFlowEnabled", "no"); }, true},
      {"a zero", [&] { defaults.setInteger("AgentExploreFlowEnabled", 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets or removes the same key each time, so no case leans on the one before.
    c.store();
    EXPECT_EQ(isExploreFlowEnabled(defaults), c.enabled);
  }
}

}  // namespace
}  // namespace quarnel::shell::internal
