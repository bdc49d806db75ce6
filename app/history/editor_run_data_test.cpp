// The run-data resets the editor offers, and the engine's recorder hook, over a project with
// two recorded tests and their captures.
#include "app/history/editor_run_data.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/capture/capture_storage.hpp"
#include "app/history/engine_run_recorder.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::uuidNumber;

struct RecordingCosts final : CostDataEraser {
  mutable std::vector<std::string> calls;
  void deleteCostData(const base::Uuid& testId, const fs::path&) const override {
    calls.push_back("test " + testId.string().substr(0, 8));
  }
  void deleteAllCostData(const fs::path& project) const override { calls.push_back("all " + project.filename().string()); }
};

class EditorRunDataTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  HistoryStorage storage;
  testing::FixedSuites suites;
  RecordingCosts costs;
  std::vector<std::string> synced;
  RunDataReset reset{RunDataReset::Services{
      .history = &storage,
      .costs = &costs,
      .suites = &suites,
      .deleteCaptures = &capture::CaptureStorage::deleteCaptures,
      .syncRunDataToCloud = [this](const fs::path& folder, std::function<void()> done) {
        synced.push_back(folder.filename().string());
        done();
      }}};
  projects::ProjectEditor editor;
  EditorRunData offered{editor, reset};
  model::TestPtr login = model::Test::make(uuidNumber(1), "Login", {}, 0);
  model::TestPtr checkout = model::Test::make(uuidNumber(2), "Checkout", {}, 1);

  void SetUp() override {
    for (const auto& test : {login, checkout}) {
      storage.saveRun(testing::run(test->id(), TestRunStatus::passed, at("2026-03-04T05:00:00Z")), project);
      addCapture(test);
    }
    editor.tests = {login, checkout};
  }
  void open() { editor.currentProject = projects::Project{uuidNumber(9), "Shop", project, editor.tests}; }
  void addCapture(const model::TestPtr& test) {
    fs::create_directories(project / "Captures" / test->id().string());
    base::writeFileAtomically(project / "Captures" / test->id().string() / "session.json", "{}");
  }
  bool hasCaptures(const model::TestPtr& test) const { return fs::exists(project / "Captures" / test->id().string()); }
};

TEST_F(EditorRunDataTest, WithoutAnOpenProjectNothingIsTouched) {
  int done = 0;
  offered.resetProjectData([&] { ++done; });
  offered.resetTestData(*login, [&] { ++done; });
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(offered.hasRunHistory(*login));
  EXPECT_TRUE(storage.hasRuns(login->id(), project));
  EXPECT_TRUE(costs.calls.empty());
  EXPECT_TRUE(synced.empty());
}

TEST_F(EditorRunDataTest, ResetsActOnTheOpenProjectThenSyncOnce) {
  open();
  EXPECT_TRUE(offered.hasRunHistory(*login));
  bool done = false;
  offered.resetTestData(*login, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(offered.hasRunHistory(*login));
  EXPECT_FALSE(hasCaptures(login));
  EXPECT_TRUE(offered.hasRunHistory(*checkout));
  EXPECT_TRUE(hasCaptures(checkout));

  suites.members[uuidNumber(7)] = {checkout->id()};
  offered.resetSuiteData(uuidNumber(7));
  EXPECT_FALSE(offered.hasRunHistory(*checkout));

  // The captures of a test no longer in the editor's list stay.
  storage.saveRun(testing::run(login->id(), TestRunStatus::passed, at("2026-03-04T06:00:00Z")), project);
  addCapture(login);
  editor.tests = {checkout};
  offered.resetProjectData();
  EXPECT_FALSE(fs::exists(HistoryStorage::historyFolder(project)));
  EXPECT_TRUE(hasCaptures(login));
  EXPECT_EQ(costs.calls, (std::vector<std::string>{"test " + login->id().string().substr(0, 8),
                                                   "test " + checkout->id().string().substr(0, 8), "all Shop"}));
  EXPECT_EQ(synced, (std::vector<std::string>{"Shop", "Shop", "Shop"}));
}

// Each collaborator is a step of every reset; the one left out would be skipped in silence.
TEST_F(EditorRunDataTest, AResetWithoutOneOfItsCollaboratorsIsRefused) {
  const RunDataReset::Services whole{
      .history = &storage,
      .costs = &costs,
      .suites = &suites,
      .deleteCaptures = [](const base::Uuid&, const fs::path&) {},
      .syncRunDataToCloud = [](const fs::path&, std::function<void()> done) { done(); }};
  EXPECT_NO_THROW(RunDataReset{whole});
  const std::vector<std::pair<std::string, std::function<void(RunDataReset::Services&)>>> missing{
      {"history", [](auto& services) { services.history = nullptr; }},
      {"costs", [](auto& services) { services.costs = nullptr; }},
      {"suites", [](auto& services) { services.suites = nullptr; }},
      {"deleteCaptures", [](auto& services) { services.deleteCaptures = {}; }},
      {"syncRunDataToCloud", [](auto& services) { services.syncRunDataToCloud = {}; }},
  };
  for (const auto& [name, leaveOut] : missing) {
    auto services = whole;
    leaveOut(services);
    EXPECT_THROW(RunDataReset{services}, std::invalid_argument) << name;
  }
}

// The engine only knows its own hook; the record must still reach the test's runs.json.
TEST_F(EditorRunDataTest, TheEngineHookRecordsTheRun) {
  testing::ScriptedTranscript transcript;
  transcript.scope = uuidNumber(0x30);
  transcript.records[uuidNumber(0x30)] = {
      {R"({"healed":true,"reasoning":"Tapped again","roundsAttempted":1,"stepIndex":0,"stepTitle":"Tap"})"}};
  testing::FixedPlatform platform;
  RunRecorder history(storage, transcript, suites, platform, {}, [] { return at("2026-03-04T07:00:00Z"); });
  EngineRunRecorder adapter(history);
  automation::RunRecorder& hook = adapter;
  auto test = model::Test::make(uuidNumber(3), "Profile", {testing::tapStep("Tap", "Avatar")}, 2);
  hook.recordTestRun(*test, project, uuidNumber(0x31));
  hook.recordTestRun(*test, std::nullopt, std::nullopt);  // no project: nothing
  auto runs = HistoryStorage::readRunsFile(HistoryStorage::runsFile(test->id(), project));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].captureSessionId, uuidNumber(0x31));
  EXPECT_EQ(runs[0].healingIncidents, transcript.records[uuidNumber(0x30)]);
  EXPECT_EQ(runs[0].stepResults.size(), 1u);
}

}  // namespace
}  // namespace quarnel::history
