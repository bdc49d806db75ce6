// The usage figures computed from stored run cost records, in credits: per test, per group of
// tests and across every project. A run that ran nested under a RunTest step leaves two
// traces, its own record and a roll-up request in the calling step; each figure counts only
// one of them, so no credit is counted twice.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/costs/cost_records.hpp"
#include "app/costs/cost_storage.hpp"
#include "app/history/cost_figures.hpp"

namespace quarnel::costs {

using history::InteractionCostSummary;
using history::SuiteCostAnalytics;
using history::TestCostAnalytics;

struct InteractionTypeAverage {
  std::string type;
  double avgCredits = 0;
  bool operator==(const InteractionTypeAverage&) const = default;
};

struct GlobalCostAnalytics {
  // Runs not rolled up into a caller, finished strictly after now minus 24 h, 3 d, 5 d; and all.
  double testExecutionCredits24h = 0;
  double testExecutionCredits3d = 0;
  double testExecutionCredits5d = 0;
  double testExecutionCreditsAllTime = 0;
  // Every request but the roll-ups, over all runs.
  std::map<CostAIProvider, double> testExecutionByProvider;
  std::map<std::string, double> testExecutionByModel;
  std::map<std::string, double> testExecutionByProject;
  // Own credits per interaction, averaged per type; highest first.
  std::vector<InteractionTypeAverage> mostExpensiveInteractionTypes;
  bool operator==(const GlobalCostAnalytics&) const = default;

  static const GlobalCostAnalytics& empty();
};

// A request that carries a nested run's total into the step that called it.
bool isRollupRequest(const AITokenUsage& usage);
// The credits of the interaction's requests that are not roll-ups.
double ownCredits(const InteractionCostRecord& interaction);

// The runs whose credits are already counted in a caller's roll-up: every nested run, and each
// run that matches a roll-up request (credits within 0.1 % or 0.0001, finished within 30 s;
// the closest in time wins, each run matching at most one request). The run that holds a
// roll-up request never matches that request.
std::set<base::Uuid> rolledUpRunIds(const std::vector<TestRunCostRecord>& runs);

// `newestFirst`: one test's list as stored.
TestCostAnalytics testAnalytics(const base::Uuid& testId, const std::vector<TestRunCostRecord>& newestFirst);
SuiteCostAnalytics suiteAnalytics(const std::vector<TestRunCostRecord>& runs);
// `now` is read again for every run, as a long computation moves the windows with the clock.
GlobalCostAnalytics globalAnalytics(const std::vector<CostEstimationStorage::ProjectCostData>& projects,
                                    const std::function<base::Date()>& now);

}  // namespace quarnel::costs
