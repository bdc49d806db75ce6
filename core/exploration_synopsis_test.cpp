#include "core/exploration_synopsis.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/agent_paths.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

TEST(ExplorationSynopsisStore, NamesOneFileInItsFolderPerApp) {
  testing::TemporaryHome home;
  auto folder = AgentPaths::applicationSupport() / "explorationSynopsis";
  EXPECT_EQ(ExplorationSynopsisStore::synopsisDirectory(), folder);
  struct Case { const char* identifier; const char* file; };
  for (auto [identifier, file] : std::vector<Case>{
           {"com.example.app", "com.example.app.json"},
           {"alpha/beta:gamma", "alpha_beta_gamma.json"},
           {"a::b//c", "a__b__c.json"},
           {"../../secrets", ".._.._secrets.json"},
           {"/", "_.json"}}) {
    SCOPED_TRACE(identifier);
    EXPECT_EQ(ExplorationSynopsisStore::synopsisFile(identifier), folder / file);
  }
}

TEST(ExplorationSynopsisStore, NeverReadsAnotherAppsFileForAnIdentifierWithANulByte) {
  testing::TemporaryHome home;
  std::filesystem::create_directories(ExplorationSynopsisStore::synopsisDirectory());
  std::ofstream(ExplorationSynopsisStore::synopsisDirectory() / "com.other") << R"([{"screenSummary":"Other"}])";
  EXPECT_EQ(ExplorationSynopsisStore::readScreens(std::string_view("com.other\0.json", 15)), std::nullopt);
}

TEST(ExplorationSynopsisStore, ReadsEachKeyOnlyWhenItHasTheRightKind) {
  auto screens = ExplorationSynopsisStore::parseScreens(R"([
    {"screenHash": "h1", "screenSummary": "Home", "lastTouched": 12.5, "unknown": [1],
     "transitions": [
       {"actionKey": "tap", "toScreenHash": "h2", "leadsToProgress": true, "confirmCount": 3, "lastConfirmed": 7},
       {"actionKey": 1, "toScreenHash": null, "leadsToProgress": 1, "confirmCount": 2.5, "lastConfirmed": "7"},
       {"leadsToProgress": "true", "confirmCount": 4.0},
       {"confirmCount": 1e300},
       {"confirmCount": true}
     ],
     "observedActions": [{"action": "scroll", "outcome": "more"}, 5, {"action": false}]},
    {"screenHash": 5, "screenSummary": null, "lastTouched": true, "transitions": [{}, []], "observedActions": {}},
    {"transitions": {"actionKey": "tap"}},
    {"observedActions": [{"action": "scroll", "outcome": "more"}, {"action": false}]}
  ])");
  ASSERT_TRUE(screens);
  ASSERT_EQ(screens->size(), 4u);

  const auto& home = (*screens)[0];
  EXPECT_EQ(home.screenHash, "h1");
  EXPECT_EQ(home.screenSummary, "Home");
  EXPECT_EQ(home.lastTouched, 12.5);
  ASSERT_TRUE(home.transitions);
  ASSERT_EQ(home.transitions->size(), 5u);
  const auto& t = *home.transitions;
  EXPECT_EQ(t[0].actionKey, "tap");
  EXPECT_EQ(t[0].toScreenHash, "h2");
  EXPECT_TRUE(t[0].leadsToProgress);
  EXPECT_EQ(t[0].confirmCount, 3);
  EXPECT_EQ(t[0].lastConfirmed, 7);
  EXPECT_EQ(t[1].actionKey, std::nullopt);
  EXPECT_EQ(t[1].toScreenHash, std::nullopt);
  EXPECT_FALSE(t[1].leadsToProgress);
  EXPECT_EQ(t[1].confirmCount, std::nullopt);
  EXPECT_EQ(t[1].lastConfirmed, std::nullopt);
  EXPECT_FALSE(t[2].leadsToProgress);
  EXPECT_EQ(t[2].confirmCount, 4);
  EXPECT_EQ(t[3].confirmCount, std::nullopt);  // whole, but no 64-bit integer
  EXPECT_EQ(t[4].confirmCount, std::nullopt);
  EXPECT_TRUE(home.observedActions.empty());  // not every element is an object

  const auto& odd = (*screens)[1];
  EXPECT_EQ(odd.screenHash, std::nullopt);
  EXPECT_EQ(odd.screenSummary, std::nullopt);
  EXPECT_EQ(odd.lastTouched, std::nullopt);
  EXPECT_EQ(odd.transitions, std::nullopt);  // not every element is an object
  EXPECT_TRUE(odd.observedActions.empty());
  EXPECT_EQ((*screens)[2].transitions, std::nullopt);

  const auto& observed = (*screens)[3].observedActions;
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[0].action, "scroll");
  EXPECT_EQ(observed[0].outcome, "more");
  EXPECT_EQ(observed[1].action, std::nullopt);
}

TEST(ExplorationSynopsisStore, RefusesAFileThatIsNotAnArrayOfScreenObjects) {
  for (const char* text : {"", "{}", "[1]", R"([{}, null])", "[{}", "\"[]\""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExplorationSynopsisStore::parseScreens(text), std::nullopt);
  }
  EXPECT_EQ(ExplorationSynopsisStore::parseScreens("[]")->size(), 0u);
}

}  // namespace
}  // namespace quarnel::core
