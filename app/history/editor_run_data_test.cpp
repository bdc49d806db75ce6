// The run-data resets the editor offers, and the engine's recorder hook, over a project with
// two recorded tests and their captures.
#include "app/history/editor_run_data.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "app/capture/capture_storage.hpp"
#include "app/history/engine_run_recorder.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::uuidNumber;

// Logs the erase calls in order instead of erasing anything. The interface's methods are const,
// hence the mutable list; a test is logged by the first eight characters of its id.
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
        // Completes the upload at once, so a test can check `done` and the files right after the
        // reset call returns.
        done();
      }}};
  projects::ProjectEditor editor;
  EditorRunData offered{editor, reset};
  model::TestPtr login = model::Test::make(uuidNumber(1), "Login", {}, 0);
  model::TestPtr checkout = model::Test::make(uuidNumber(2), "Checkout", {}, 1);

  // Both tests get one run and one capture, but no project is opened; a test that needs one calls
  // open().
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
  // Both callbacks run even though there is nothing to reset, so a caller waiting for `done` is
  // not left hanging.
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(offered.hasRunHistory(*login));
  // Asks the storage directly: the run is still on disk, so the false answer above comes from the
  // closed project and not from lost data.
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
  // The other test's history and captures must survive a reset of a single test.
  EXPECT_TRUE(offered.hasRunHistory(*checkout));
  EXPECT_TRUE(hasCaptures(checkout));

  // The suite's only member is checkout, so resetting the suite must reach that test's data
  // through the suite lookup.
  suites.members[uuidNumber(7)] = {checkout->id()};
  offered.resetSuiteData(uuidNumber(7));
  EXPECT_FALSE(offered.hasRunHistory(*checkout));

  // The captures of a test no longer in the editor's list stay.
  storage.saveRun(testing::run(login->id(), TestRunStatus::passed, at("2026-03-04T06:00:00Z")), project);
  addCapture(login);
  // Login has a run and a capture again but is no longer listed. The project reset removes the
  // whole history folder, its run included, yet deletes captures only for the tests in the list.
  editor.tests = {checkout};
  offered.resetProjectData();
  EXPECT_FALSE(fs::exists(HistoryStorage::historyFolder(project)));
  EXPECT_TRUE(hasCaptures(login));
  // The suite reset erases costs test by test, while the project reset makes one call for the
  // whole project.
  EXPECT_EQ(costs.calls, (std::vector<std::string>{"test " + login->id().string().substr(0, 8),
                                                   "test " + checkout->id().string().substr(0, 8), "all Shop"}));
  // One entry per reset: test, suite and project.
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
  // The full set must be accepted first; otherwise the throws below could have a cause other than
  // the collaborator left out.
  EXPECT_NO_THROW(RunDataReset{whole});
  const std::vector<std::pair<std::string, std::function<void(RunDataReset::Services&)>>> missing{
      {"history", [](auto& services) { services.history = nullptr; }},
      {"costs", [](auto& services) { services.costs = nullptr; }},
      {"suites", [](auto& services) { services.suites = nullptr; }},
      {"deleteCaptures", [](auto& services) { services.deleteCaptures = {}; }},
      {"syncRunDataToCloud", [](auto& services) { services.syncRunDataToCloud = {}; }},
  };
  for (const auto& [name, leaveOut] : missing) {
    // A fresh copy for each case, so exactly one collaborator is absent at a time.
    auto services = whole;
    leaveOut(services);
    EXPECT_THROW(RunDataReset{services}, std::invalid_argument) << name;
  }
}

// Which thread read each party, for the engine hook's test: the transcript where the run ends,
// the suites and the listeners on the main loop.
struct ThreadedSuites final : SuiteLookup {
  // Mutable because the lookup methods are const; the same goes for the transcript below.
  mutable std::vector<std::thread::id> readOn;
  std::vector<std::string> suitesContaining(const base::Uuid&) const override {
    readOn.push_back(std::this_thread::get_id());
    return {"Smoke"};
  }
  std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid&) const override { return {}; }
};
struct ThreadedTranscript final : HealingTranscript {
  mutable std::vector<std::thread::id> readOn;
  std::vector<CodedHealingIncident> coded;
  // The only transcript method that notes its thread, so `readOn` gains one entry each time the
  // scope is asked for.
  std::optional<base::Uuid> currentRunRecordScope() const override {
    readOn.push_back(std::this_thread::get_id());
    return uuidNumber(0x30);
  }
  std::vector<LiveHealingIncident> incidents() const override { return {}; }
  std::vector<CodedHealingIncident> incidentRecords(const std::optional<base::Uuid>&) const override { return coded; }
};

// The engine only knows its own hook; the record must still reach the test's runs.json. A run
// ends on the engine's thread: the record is drafted there from the state the run left, and
// the suites, the save and the listeners (the agents' feedback, the context writer, cloud sync,
// in that order) wait for the main loop.
TEST_F(EditorRunDataTest, TheEngineHookDraftsWhereTheRunEndsAndRecordsOnTheMainLoop) {
  ThreadedTranscript transcript;
  transcript.coded = {{R"({"healed":true,"reasoning":"Tapped again","roundsAttempted":1,"stepIndex":0,"stepTitle":"Tap"})"}};
  ThreadedSuites threadedSuites;
  testing::FixedPlatform platform;
  std::vector<std::pair<std::string, std::thread::id>> told;
  // Takes the thread id at the moment a listener is called, so `told` shows both the order and the
  // thread of each call.
  auto tell = [&told](std::string what) { told.emplace_back(std::move(what), std::this_thread::get_id()); };
  RunRecordedListeners listeners{[&](const TestRunRecord& record, const fs::path&) { tell("feedback " + record.testName); },
                                 [&] { tell("context"); }, [&](const fs::path&) { tell("sync"); }};
  auto history = std::make_shared<RunRecorder>(storage, transcript, threadedSuites, platform, listeners,
                                               [] { return at("2026-03-04T07:00:00Z"); });
  quarnel::testing::ManualExecutor main;
  EngineRunRecorder adapter(history, main);
  // The calls go through the engine's own interface, as a run's end would make them.
  automation::RunRecorder& hook = adapter;
  auto test = model::Test::make(uuidNumber(3), "Profile", {testing::tapStep("Tap", "Avatar", model::RunningStatus::success)}, 2);
  std::thread::id engine;
  // A real second thread plays the engine. It is joined before anything is checked, so the test
  // reads `engine` and the recorded lists without a data race.
  std::thread([&] {
    engine = std::this_thread::get_id();
    hook.recordTestRun(*test, project, uuidNumber(0x31));
    hook.recordTestRun(*test, std::nullopt, std::nullopt);  // no project: nothing
    // The run's state moves on after it ended: the record keeps what it was.
    test->toolboxItems()[0]->setRunningStatus(model::RunningStatus::failed);
  }).join();
  // Exactly one entry: the first call read the transcript on the engine's thread, and the call
  // without a project did not read it at all.
  EXPECT_EQ(transcript.readOn, std::vector<std::thread::id>{engine});
  // Until the executor is run, the suites are unread, no listener has been told and no file
  // exists.
  EXPECT_TRUE(threadedSuites.readOn.empty());
  EXPECT_TRUE(told.empty());
  EXPECT_FALSE(fs::exists(HistoryStorage::runsFile(test->id(), project)));

  // Runs the queued work on the test's own thread, which stands for the main loop here.
  main.runDue();
  const auto here = std::this_thread::get_id();
  EXPECT_EQ(threadedSuites.readOn, std::vector<std::thread::id>{here});
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::thread::id>>{{"feedback Profile", here}, {"context", here}, {"sync", here}}));
  auto runs = HistoryStorage::readRunsFile(HistoryStorage::runsFile(test->id(), project));
  // Two calls were made but one record is saved, since the second had no project.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].captureSessionId, uuidNumber(0x31));
  EXPECT_EQ(runs[0].suite, "Smoke");
  EXPECT_EQ(runs[0].healingIncidents, transcript.coded);
  ASSERT_EQ(runs[0].stepResults.size(), 1u);
  EXPECT_EQ(runs[0].stepResults[0].status, StepStatus::passed);

  // A recorder gone before the main loop comes to the draft records nothing.
  std::thread([&] { hook.recordTestRun(*test, project, std::nullopt); }).join();
  // Drops the test's own pointer after the draft was queued and before the queue runs. The single
  // run counted below is the one saved earlier; a record from this call would make it two.
  history.reset();
  main.runDue();
  EXPECT_EQ(HistoryStorage::readRunsFile(HistoryStorage::runsFile(test->id(), project)).size(), 1u);
}

}  // namespace
}  // namespace quarnel::history
