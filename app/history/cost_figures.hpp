// The AI usage figures the analytics panels show beside the run figures, in credits, and what
// the panels and the data resets ask of cost accounting. Cost accounting comes later in the
// build: it computes these values and implements the two interfaces; the composition root
// hands them in. Without them a panel shows the empty figures and a reset leaves costs alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

// One interaction of a test's latest run.
struct InteractionCostSummary {
  base::Uuid id;
  std::string title;
  std::string type;
  double credits = 0;  // nested-run roll-ups included
  std::int64_t requestCount = 0;
  bool operator==(const InteractionCostSummary&) const = default;
};

// The usage of one test over its stored cost records.
struct TestCostAnalytics {
  base::Uuid testId;
  std::int64_t runsAnalyzed = 0;
  double averageCreditsPerRun = 0;
  std::map<std::string, double> creditsByInteractionType;  // average of one interaction per type
  std::map<base::Date, double> creditTrend;                // per run timestamp
  std::vector<InteractionCostSummary> lastRunInteractions;
  std::vector<InteractionCostSummary> lastRunSelfHealingInteractions;
  double lastRunSelfHealingTotalCredits = 0;
  bool operator==(const TestCostAnalytics&) const = default;

  // No runs; its id, made once per process, names no test.
  static const TestCostAnalytics& empty();
};

// The usage of a group of tests: a suite, or every test of a project.
struct SuiteCostAnalytics {
  double totalCredits = 0;  // nested runs rolled up into a caller are counted once
  std::int64_t totalRuns = 0;
  double averageCreditsPerRun = 0;
  std::map<std::string, double> creditsByTest;  // by the test name stored in each run
  std::map<std::string, double> creditsByInteractionType;
  bool operator==(const SuiteCostAnalytics&) const = default;

  static const SuiteCostAnalytics& empty();
};

// Reads the stored cost records of a project. Never fails: what cannot be read is no data.
class CostFigures {
 public:
  virtual ~CostFigures() = default;
  virtual TestCostAnalytics testAnalytics(const base::Uuid& testId, const std::filesystem::path& projectPath) const = 0;
  virtual SuiteCostAnalytics suiteAnalytics(const std::vector<base::Uuid>& testIds,
                                            const std::filesystem::path& projectPath) const = 0;
};

// Removes stored cost records; a missing folder and every failure are ignored.
class CostDataEraser {
 public:
  virtual ~CostDataEraser() = default;
  virtual void deleteCostData(const base::Uuid& testId, const std::filesystem::path& projectPath) const = 0;
  virtual void deleteAllCostData(const std::filesystem::path& projectPath) const = 0;
};

}  // namespace quarnel::history
