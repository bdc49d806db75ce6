// The analytics panels of the run history and the suites over the real cost service: their
// credit usage comes from the stored cost records, and the data resets remove those records.
#include <gtest/gtest.h>

#include "app/capture/capture_storage.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/costs/cost_storage.hpp"
#include "app/history/aggregate_analytics.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_data_reset.hpp"
#include "app/history/test_analytics_screen.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "app/suites/suite_analytics_view_model.hpp"
#include "base/files.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::costs {
namespace {

namespace fs = std::filesystem;
using history::TestRunStatus;
using history::testing::at;

class PanelCostFiguresTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  base::Date start = at("2026-03-04T05:00:00Z");
  CostEstimationService service{std::make_shared<base::ManualClock>(start)};
  history::HistoryStorage history;
  model::TestPtr a = model::Test::make(base::Uuid::random(), "A", {}, 0);
  model::TestPtr b = model::Test::make(base::Uuid::random(), "B", {}, 1);
  history::testing::FixedSuites noSuites;
  int uploads = 0;
  // Calls `done` before returning, so a reset has finished completely when its call comes back and
  // the tests can check the result on the next line. It also checks that the folder handed over is
  // the project's.
  std::function<void(const fs::path&, std::function<void()>)> upload = [this](const fs::path& folder,
                                                                              std::function<void()> done) {
    EXPECT_EQ(folder, project);
    ++uploads;
    done();
  };

  // Leaves a trace of one run in all three places a reset has to clear: a cost record with one Tap
  // request of the given credits, a passed run in the history, and a captures folder.
  void record(const model::TestPtr& test, double credits) {
    AITokenUsage usage;
    usage.id = base::Uuid::random();
    usage.actualCreditsUsed = credits;
    TestRunCostRecord run{base::Uuid::random(), test->id(), test->name(), start, {}, false};
    run.interactionCosts.push_back({base::Uuid::random(), "Tap", "Tap", {usage}, std::nullopt, std::nullopt});
    CostEstimationStorage::appendRun(run, project);
    history.saveRun(history::testing::run(test->id(), TestRunStatus::passed, start), project);
    fs::create_directories(project / "Captures" / test->id().string());
  }
  // True as soon as one of the three places still has something. Expecting false therefore proves
  // that all of them are gone, while expecting true only proves that something is left.
  bool hasAnyData(const model::TestPtr& test) const {
    return fs::exists(CostEstimationStorage::testFolder(test->id(), project)) ||
           fs::exists(history::HistoryStorage::testFolder(test->id(), project)) ||
           fs::exists(project / "Captures" / test->id().string());
  }
};

TEST_F(PanelCostFiguresTest, TheProjectPanelAndTheTestScreenShowTheStoredCreditUsage) {
  record(a, 1.5);
  record(a, 2.5);
  record(b, 4.0);
  history::AggregateAnalyticsPanel::Actions withCosts;
  // Without this pointer the panel has no source for credit usage and keeps the empty figures, as
  // the second panel below shows.
  withCosts.costFigures = &service;
  history::AggregateAnalyticsPanel panel({a, b}, project, [this] { return start; }, withCosts);
  panel.onAppear();
  const auto& usage = panel.viewModel().costAnalytics.value();
  // Test A has two runs with 1.5 + 2.5 = 4.0 credits and test B one with 4.0, so there are 3 runs
  // and 8.0 credits. The figures by test are keyed by test name.
  EXPECT_EQ(usage.totalRuns, 3);
  EXPECT_DOUBLE_EQ(usage.totalCredits, 8.0);
  EXPECT_DOUBLE_EQ(usage.creditsByTest.at("A"), 4.0);

  history::AggregateAnalyticsPanel without({a, b}, project, [this] { return start; }, {});
  without.onAppear();
  EXPECT_EQ(without.viewModel().costAnalytics.value(), history::SuiteCostAnalytics::empty());

  history::RunDataReset reset({&history, &service, &noSuites, &capture::CaptureStorage::deleteCaptures, upload});
  history::TestAnalyticsScreen::Actions actions;
  // Holds `reset` by reference, so `reset` is declared before the screen and outlives it.
  actions.resetTestData = [&](const model::Test& test, std::function<void()> done) {
    reset.resetTestData(project, test.id(), std::move(done));
  };
  actions.costFigures = &service;
  history::TestAnalyticsScreen screen(a, project, [this] { return start; }, actions);
  // The figures are loaded when the screen appears, not when it is built.
  EXPECT_EQ(screen.costAnalytics.value(), history::TestCostAnalytics::empty());
  screen.onAppear();
  EXPECT_EQ(screen.costAnalytics.value().runsAnalyzed, 2);
  // The two runs of A cost 4.0 together; B's run in the same project is not counted.
  EXPECT_DOUBLE_EQ(screen.costAnalytics.value().averageCreditsPerRun, 2.0);
  // The reset reports back at once here, so the screen has already reloaded its figures and runs
  // when they are checked.
  screen.confirmReset();
  EXPECT_EQ(screen.costAnalytics.value(), history::TestCostAnalytics::empty());
  EXPECT_TRUE(screen.viewModel().runs.value().empty());
  // Resetting one test must leave the other test of the project alone.
  EXPECT_FALSE(hasAnyData(a));
  EXPECT_TRUE(hasAnyData(b));
}

// A suite can still list a test that the editor no longer has. Its stored runs count towards the
// suite's credits, though not towards the number of tests.
TEST_F(PanelCostFiguresTest, TheSuitePanelAsksForEveryMemberAlsoThoseWithoutATest) {
  quarnel::testing::ManualExecutor main;
  suites::SuiteStorage storage{{}, {}};
  quarnel::testing::LocalBus bus;
  suites::SuiteService suiteService{{&main, &storage, &bus.bus,
                                     [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                                     [] { return base::Date{}; }}};
  suiteService.setProject(project);
  auto top = *suiteService.createSuite("Top", std::nullopt, std::nullopt);
  auto sub = *suiteService.createSuite("Sub", std::nullopt, top.id);
  // Belongs to the sub-suite but is left out of the list of tests handed to the view model.
  auto gone = model::Test::make(base::Uuid::random(), "Gone", {}, 2);  // deleted from the editor since
  suiteService.addTests(a->id(), top.id);
  suiteService.addTests(gone->id(), sub.id);
  record(a, 1.0);
  record(gone, 2.0);
  record(b, 5.0);  // not a member
  // Opened on the top suite, whose figures include the members of the suite nested in it.
  suites::SuiteAnalyticsViewModel model(suiteService, top, {a, b}, project, [this] { return start; }, &service);
  model.load();
  // Only A is both a member and in the given list, so one test is counted. The costs go by member
  // id and cover two runs, 1.0 from A and 2.0 from the missing test.
  EXPECT_EQ(model.testCount.value(), 1);
  EXPECT_EQ(model.costAnalytics.value().totalRuns, 2);
  EXPECT_DOUBLE_EQ(model.costAnalytics.value().totalCredits, 3.0);

  // The suite's reset removes the data of the tests of both suites and syncs once.
  history::RunDataReset reset({&history, &service, &suiteService, &capture::CaptureStorage::deleteCaptures, upload});
  bool done = false;
  reset.resetSuiteData(project, top.id, [&] { done = true; });
  EXPECT_TRUE(done);
  // Two tests were cleared, yet the folder is uploaded once for the whole reset and not once per
  // test.
  EXPECT_EQ(uploads, 1);
  EXPECT_FALSE(hasAnyData(a));
  EXPECT_FALSE(hasAnyData(gone));
  EXPECT_TRUE(hasAnyData(b));
}

// Costs and history are removed as whole folders, while captures are deleted test by test for the
// list passed in.
TEST_F(PanelCostFiguresTest, AProjectResetRemovesHistoryAndCostsAndTheCapturesOfListedTestsOnly) {
  record(a, 1.0);
  record(b, 1.0);
  std::vector<base::Uuid> captureFailures;
  // Takes the place of the real capture deletion, so that it can fail for A and work for B within
  // the same reset.
  history::RunDataReset reset({&history, &service, &noSuites,
                               [&](const base::Uuid& testId, const fs::path& folder) {
                                 if (testId == a->id()) {
                                   captureFailures.push_back(testId);
                                   throw Error("captures busy");
                                 }
                                 fs::remove_all(folder / "Captures" / testId.string());
                               },
                               upload});
  int calls = 0;
  // The callback runs even when there is nothing to do, so a caller waiting for it is not left
  // hanging.
  reset.resetProjectData(std::nullopt, {a, b}, [&] { ++calls; });  // no project open: nothing removed
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(reset.hasRunHistory(project, a->id()));
  // Without a project there is no history to find, even for a test that has some on disk.
  EXPECT_FALSE(reset.hasRunHistory(std::nullopt, a->id()));

  // Has a captures folder but is missing from the list given to the reset, so the folder must
  // survive.
  auto other = model::Test::make(base::Uuid::random(), "Other", {}, 3);
  fs::create_directories(project / "Captures" / other->id().string());
  reset.resetProjectData(project, {a, b}, [&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(fs::exists(CostEstimationStorage::costsFolder(project)));
  EXPECT_FALSE(fs::exists(history::HistoryStorage::historyFolder(project)));
  // The failed deletion was tried once for A, and the reset still went on to B's captures and to
  // its callback.
  EXPECT_EQ(captureFailures, std::vector<base::Uuid>{a->id()});  // a failure does not stop the reset
  EXPECT_TRUE(fs::exists(project / "Captures" / a->id().string()));
  EXPECT_FALSE(fs::exists(project / "Captures" / b->id().string()));
  EXPECT_TRUE(fs::exists(project / "Captures" / other->id().string()));  // not in the list
}

}  // namespace
}  // namespace quarnel::costs
