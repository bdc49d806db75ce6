// The figures of one suite for its analytics panel: member tests (the suite's and its direct
// sub-suites'), their runs pooled into one pass rate and mean duration, the newest run, one
// line per test and the 20 newest runs. Reads the members' run history files at every load
// and writes nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/history/cost_figures.hpp"
#include "app/history/run_record.hpp"
#include "app/model/test.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "base/iso8601.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::suites {

struct SuiteTestStat {
  base::Uuid id = base::Uuid::random();  // new at every load
  base::Uuid testId;
  std::string testName;
  double passRate = 0;
  int runCount = 0;
  bool operator==(const SuiteTestStat&) const = default;
};

struct SuiteRecentRun {
  base::Uuid id;  // the run record's
  base::Uuid testId;
  std::string testName;  // the test's current name; "Unknown" for a test not among the members
  history::TestRunStatus status = history::TestRunStatus::passed;
  base::Date timestamp;
  double duration = 0;
  bool operator==(const SuiteRecentRun&) const = default;
};

class SuiteAnalyticsViewModel {
 public:
  static constexpr std::size_t kRecentRunCount = 20;

  // Reads nothing until load.
  // Without `costs` the cost summary stays empty.
  SuiteAnalyticsViewModel(const SuiteService& suites, Suite suite, std::vector<model::TestPtr> tests,
                          std::filesystem::path projectPath, std::function<base::Date()> now,
                          const history::CostFigures* costs = nullptr);

  base::Observable<int> testCount{0};
  base::Observable<int> totalRuns{0};
  base::Observable<double> passRate{0};
  base::Observable<double> avgDuration{0};
  base::Observable<std::optional<base::Date>> lastRun;
  base::Observable<std::vector<SuiteTestStat>> testStats;
  base::Observable<std::vector<SuiteRecentRun>> recentRuns;
  base::Observable<history::SuiteCostAnalytics> costAnalytics{history::SuiteCostAnalytics::empty()};

  // Recomputes every figure from the files as they are now. Never fails.
  void load();

  // "42s" below a minute, else minutes with one decimal: "1.5m".
  std::string formattedAvgDuration() const;
  // "Never", or how long ago the newest run was ("5 min. ago").
  std::string formattedLastRun() const;

  // The member ids that load reads, also those without a test in the list (the cost summary
  // takes them all).
  std::set<base::Uuid> memberIds() const { return suites_.testIdsIncludingSubSuitesSet(suite_.id); }

 private:
  const SuiteService& suites_;
  Suite suite_;
  std::vector<model::TestPtr> tests_;
  std::filesystem::path projectPath_;
  std::function<base::Date()> now_;
  const history::CostFigures* costs_;
};

// The duration texts of the suite analytics: "%.0fs" below 60 s, else "%.1fm".
std::string formatSuiteDuration(double seconds);

}  // namespace quarnel::suites
