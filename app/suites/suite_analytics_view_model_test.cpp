/*
 * Checks the figures a suite's analytics view model computes from stored run records, and the text
 * form of its durations. The fixture joins a suite service, suite storage and run history over a
 * temporary home, with Sub nested under Top. A test assigns members and saves runs as it needs,
 * builds a model for Top and reads the values after load(). The clock is fixed, so relative times
 * come out the same on every run.
 */
#include "app/suites/suite_analytics_view_model.hpp"

#include <gtest/gtest.h>

#include "app/history/history_storage.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::suites {
namespace {

namespace fs = std::filesystem;
using history::TestRunStatus;
using history::testing::at;
using history::testing::minutesAfter;

// Member order matters: home is built before the project path taken from it, and the executor,
// storage and bus before the service that points to them. Destruction runs the other way, so the
// service can still unsubscribe from a living bus.
class SuiteAnalyticsTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  quarnel::testing::ManualExecutor main;
  SuiteStorage storage{{}, {}};
  quarnel::testing::LocalBus bus;
  SuiteService service{{&main, &storage, &bus.bus,
                        [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                        [] { return base::Date{}; }}};
  history::HistoryStorage history;
  base::Date start = at("2026-03-04T05:00:00Z");
  model::TestPtr a = model::Test::make(base::Uuid::random(), "A", {}, 0);
  model::TestPtr b = model::Test::make(base::Uuid::random(), "B", {}, 1);
  model::TestPtr outsider = model::Test::make(base::Uuid::random(), "Outsider", {}, 2);
  Suite top, sub;

  // The project has to be set first, or the suites would stay in memory only. Its suites file is
  // missing rather than unusable, so changes are allowed and both results can be dereferenced.
  void SetUp() override {
    service.setProject(project);
    top = *service.createSuite("Top", std::nullopt, std::nullopt);
    sub = *service.createSuite("Sub", std::nullopt, top.id);
  }
  // The record carries "old name", so a statistic that shows "A" must have taken it from the test
  // list.
  void save(const model::TestPtr& test, TestRunStatus status, int minute, double duration = 10) {
    history.saveRun(history::testing::run(test->id(), status, minutesAfter(start, minute), duration, "old name"), project);
  }
  // The model's clock stands at 06:05, 65 minutes after start.
  SuiteAnalyticsViewModel model(std::vector<model::TestPtr> tests) {
    return SuiteAnalyticsViewModel(service, top, std::move(tests), project, [this] { return minutesAfter(start, 65); });
  }
};

TEST_F(SuiteAnalyticsTest, ASuiteWithoutMembersShowsNothing) {
  auto empty = model({a, b});
  empty.load();
  EXPECT_EQ(empty.testCount.value(), 0);
  EXPECT_EQ(empty.totalRuns.value(), 0);
  EXPECT_EQ(empty.passRate.value(), 0);
  EXPECT_EQ(empty.formattedAvgDuration(), "0s");
  EXPECT_EQ(empty.formattedLastRun(), "Never");
  EXPECT_TRUE(empty.testStats.value().empty() && empty.recentRuns.value().empty());
}

TEST_F(SuiteAnalyticsTest, PoolsThePassRateOverTheRunsOfTheSuiteAndItsSubSuites) {
  service.addTests(a->id(), top.id);
  service.addTests(b->id(), sub.id);
  service.addTests(a->id(), sub.id);  // in both: counted once
  service.addTests(base::Uuid::random(), top.id);  // no test in the list
  save(a, TestRunStatus::passed, 0, 20);
  save(b, TestRunStatus::failed, 1);
  save(b, TestRunStatus::warning, 2);
  save(b, TestRunStatus::cancelled, 3);
  save(outsider, TestRunStatus::passed, 4);
  auto figures = model({a, b, outsider});
  figures.load();
  EXPECT_EQ(figures.testCount.value(), 2);
  EXPECT_EQ(figures.totalRuns.value(), 4);
  EXPECT_DOUBLE_EQ(figures.passRate.value(), 0.25);  // not the mean of 1.0 and 0.0
  // (20 + 10 + 10 + 10) / 4 = 12.5: the three runs of b use the default duration.
  EXPECT_DOUBLE_EQ(figures.avgDuration.value(), 12.5);
  // Member ids include the random one that matches no test, hence 3 here against a test count of
  // 2.
  EXPECT_EQ(figures.memberIds().size(), 3u);
  ASSERT_EQ(figures.testStats.value().size(), 2u);
  EXPECT_EQ(figures.testStats.value()[0].testName, "A");  // the current name, not the record's
  EXPECT_EQ(figures.testStats.value()[1].runCount, 3);
  // The outsider's run at minute 4 is later but belongs to no member. From minute 3 to the clock's
  // minute 65 is 62 minutes, shown as one hour.
  EXPECT_EQ(figures.lastRun.value(), minutesAfter(start, 3));
  EXPECT_EQ(figures.formattedLastRun(), "1 hr. ago");

  // Row ids are made anew by every load, so they must not be kept as keys across loads.
  auto firstIds = figures.testStats.value()[0].id;
  figures.load();
  EXPECT_NE(figures.testStats.value()[0].id, firstIds);
}

TEST_F(SuiteAnalyticsTest, RecentRunsAreTheTwentyNewestNamedByTheirTest) {
  service.addTests(a->id(), top.id);
  for (int i = 0; i < 24; ++i) save(a, TestRunStatus::passed, i);
  // A record of an unknown test inside a member's file counts for that file's test.
  auto stray = history::testing::run(base::Uuid::random(), TestRunStatus::failed, minutesAfter(start, 30));
  // The outsider is in the model's test list but not in the suite, so its record is counted while
  // its name stays "Unknown".
  stray.testId = outsider->id();
  auto records = history::HistoryStorage::readRunsFile(history::HistoryStorage::runsFile(a->id(), project));
  records.insert(records.begin(), stray);
  base::writeFileAtomically(history::HistoryStorage::runsFile(a->id(), project), history::encodeRunsFile(records));

  auto figures = model({a, outsider});
  figures.load();
  EXPECT_EQ(figures.totalRuns.value(), 25);
  const auto& recent = figures.recentRuns.value();
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent[0].testName, "Unknown");
  EXPECT_EQ(recent[0].timestamp, minutesAfter(start, 30));
  EXPECT_EQ(recent[1].timestamp, minutesAfter(start, 23));
  EXPECT_EQ(recent[1].testName, "A");
  // The stray run takes place 0 and minutes 23 down to 5 take places 1 to 19; minutes 4 to 0 are
  // cut off.
  EXPECT_EQ(recent[19].timestamp, minutesAfter(start, 5));
}

TEST(SuiteDurationText, SecondsBelowAMinuteElseMinutes) {
  struct Case {
    double seconds;
    const char* want;
  };
  // The unit is chosen before rounding: 59.6 is below a minute and so gives "60s", not "1.0m". 125
  // / 60 is 2.08, shown as "2.1m".
  for (const auto& [seconds, want] : std::vector<Case>{{0, "0s"}, {42.4, "42s"}, {59.6, "60s"}, {60, "1.0m"}, {90, "1.5m"}, {125, "2.1m"}}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(formatSuiteDuration(seconds), want);
  }
}

}  // namespace
}  // namespace quarnel::suites
