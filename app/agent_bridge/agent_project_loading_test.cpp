/*
 * Checks how project loads wait and how they end, with a hand-driven clock and a recording file
 * watcher in place of the real window. The fixture builds its loading object on the first load,
 * with callbacks that read the fixture's own flags, so a test changes a condition by assigning a
 * member. A changed flag alone ends no wait: the loader hook, a direct conditionsChanged() or the
 * advanced clock must make the waiting loads look again.
 */
#include "app/agent_bridge/agent_project_loading.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/projects/testing/window_service_peers.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::agent_bridge {
namespace {

// A program started for an agent takes the request before its window shows the project
// screen: the load waits for the window's loader, or for what ends the wait.
class AgentProjectLoadingTest : public ::testing::Test {
 protected:
  AgentProjectLoading& loading() {
    if (!loading_) {
      loading_.emplace(AgentProjectLoading::Inputs{
          .files = files,
          .main = main,
          .windowMade = [this] { return windowMade; },
          .shutDown = [this] { return shutDown; },
          .gateFinding = [this] { return finding; },
      });
      // Installing a loader through files reaches the waiting loads by this hook; without it the
      // first test's two loads would stay unanswered until their minute ran out.
      files.projectLoaderInstalled = [this] { loading_->conditionsChanged(); };
    }
    return *loading_;
  }
  void load(const std::string& name) {
    loading().load(name, [this](bool loaded) { answers.push_back(loaded); });
  }
  void installLoader() {
    files.setProjectLoader([this](const std::string& name, std::function<void(bool)> done) {
      loaded.push_back(name);
      done(true);
    });
  }

  testing::ManualExecutor main;
  projects::internal::RecordingFileWatcher files;
  bool windowMade = true;
  bool shutDown = false;
  std::optional<std::string> finding;
  std::vector<bool> answers;
  std::vector<std::string> loaded;
  // Declared after main and files, so it is destroyed before them: it holds references to both.
  std::optional<AgentProjectLoading> loading_;
};

TEST_F(AgentProjectLoadingTest, GoesOnTheMomentTheWindowInstallsItsLoaderWithoutPolling) {
  load("Shop");
  load("Kiosk");
  EXPECT_TRUE(answers.empty());
  main.advance(std::chrono::seconds(30));
  EXPECT_TRUE(answers.empty()) << "nothing ends the wait but its conditions";
  installLoader();
  EXPECT_EQ(loaded, (std::vector<std::string>{"Shop", "Kiosk"}));
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  load("Later");
  EXPECT_EQ(loaded.back(), "Later") << "an installed loader is used at once";
}

TEST_F(AgentProjectLoadingTest, EndsUnloadedWhenWhatItWaitsForCannotCome) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases{
      {"the gate finds a tool missing", [this] { finding = "adb is not installed"; }},
      {"the program shuts down", [this] { shutDown = true; }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    answers.clear();
    finding.reset();
    shutDown = false;
    load("Shop");
    each.change();
    EXPECT_TRUE(answers.empty()) << "until it is told";
    loading().conditionsChanged();
    EXPECT_EQ(answers, std::vector<bool>{false});
  }
  answers.clear();
  finding.reset();
  shutDown = false;
  load("Shop");
  // Three timers are pending here, because the clock stood still in the loop above. The two
  // belonging to loads already answered find no such id at 60 seconds, so one answer arrives, not
  // three.
  main.advance(AgentProjectLoading::kLoaderWait - std::chrono::seconds(1));
  EXPECT_TRUE(answers.empty());
  main.advance(std::chrono::seconds(1));
  EXPECT_EQ(answers, std::vector<bool>{false}) << "a minute at most";
}

TEST_F(AgentProjectLoadingTest, WithoutAWindowOrBehindAHoldingGateAnswersAtOnce) {
  windowMade = false;
  load("Shop");
  EXPECT_EQ(answers, std::vector<bool>{true}) << "a graph without a window goes on";
  windowMade = true;
  finding = "adb is not installed";
  load("Shop");
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quarnel::agent_bridge
