/*
 * Turns stored run costs into figures for one test, a suite or all projects. The difficulty is
 * double counting: a run that calls another carries the nested run's cost as a roll-up request,
 * while the nested run is also stored as a run of its own. Suite and global totals therefore first
 * collect the ids of rolled-up runs and leave those runs out, whereas the breakdowns by type,
 * provider and model keep every run and leave out the roll-up requests instead. The figures for a
 * single test make neither correction.
 */
#include "app/costs/cost_analytics.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace quarnel::costs {

namespace {

constexpr double kAbsoluteTolerance = 0.0001;
constexpr double kRelativeTolerance = 0.001;
constexpr std::chrono::seconds kRollupWindow{30};

// A running total and count per interaction type, averaged at the end.
class TypeAverages {
 public:
  // The first use of a type creates its entry with zero total and count.
  void add(const std::string& type, double credits) {
    auto& [total, count] = totals_[type];
    total += credits;
    ++count;
  }
  std::map<std::string, double> averages() const {
    std::map<std::string, double> out;
    for (const auto& [type, entry] : totals_) out.emplace(type, entry.second == 0 ? 0.0 : entry.first / entry.second);
    return out;
  }

 private:
  std::map<std::string, std::pair<double, std::int64_t>> totals_;
};

InteractionCostSummary summaryOf(const InteractionCostRecord& interaction) {
  return {interaction.id, interaction.interactionTitle, interaction.interactionType, interaction.totalCredits(),
          static_cast<std::int64_t>(interaction.requests.size())};
}

// The relative bound takes over above 0.1 credits. 0.05 and 0.05008 match under the fixed 0.0001,
// and 10 and 10.009 match because 0.1 percent allows about 0.01.
bool withinCreditTolerance(double a, double b) {
  const double tolerance = std::max(kAbsoluteTolerance, kRelativeTolerance * std::max(std::abs(a), std::abs(b)));
  return std::abs(a - b) <= tolerance;
}

// Over the runs in place: the global figures gather every project's runs without copying them.
std::set<base::Uuid> rolledUpRunIdsOf(const std::vector<const TestRunCostRecord*>& runs) {
  std::set<base::Uuid> result;
  // Runs marked as nested count as rolled up at once. They still remain candidates below, so a
  // roll-up can be used up by the marked run it stands for instead of by another run of similar
  // cost.
  for (const auto* run : runs)
    if (run->isNested) result.insert(run->id);

  struct Rollup {
    double credits;
    base::Date timestamp;
    const TestRunCostRecord* holder;  // the calling run
  };
  std::vector<Rollup> rollups;
  for (const auto* run : runs)
    for (const auto& interaction : run->interactionCosts)
      for (const auto& usage : interaction.requests)
        if (isRollupRequest(usage)) rollups.push_back({usage.actualCreditsUsed.value_or(0.0), usage.timestamp, run});
  if (rollups.empty()) return result;
  // Oldest roll-up first, since each match takes a run away from the later ones; equal timestamps
  // keep the list order, so the result is repeatable.
  std::stable_sort(rollups.begin(), rollups.end(),
                   [](const Rollup& a, const Rollup& b) { return a.timestamp < b.timestamp; });

  // The candidates keep their list order; the credits are worked out once.
  struct Candidate {
    const TestRunCostRecord* run;
    double credits;
  };
  std::vector<Candidate> remaining;
  remaining.reserve(runs.size());
  for (const auto* run : runs) remaining.push_back({run, run->totalCredits()});

  for (const auto& rollup : rollups) {
    // Among runs of matching credits the nearest in time wins, before or after the roll-up, and a
    // tie goes to the earlier in the list. For a roll-up of 2.0 at 10:00:00, a run of 2.0 at
    // 09:59:50 beats one of 2.001 at 10:00:20. A distance of exactly 30 s still counts.
    std::optional<std::size_t> best;
    base::Date::duration bestDistance{};
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      // A caller whose only credits are the roll-up would match its own request and drop out
      // of the totals together with the nested run it called.
      if (remaining[i].run == rollup.holder) continue;
      if (!withinCreditTolerance(remaining[i].credits, rollup.credits)) continue;
      const auto distance = remaining[i].run->timestamp > rollup.timestamp ? remaining[i].run->timestamp - rollup.timestamp
                                                                           : rollup.timestamp - remaining[i].run->timestamp;
      if (distance > kRollupWindow) continue;
      if (!best || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    if (best) {
      result.insert(remaining[*best].run->id);
      // One roll-up accounts for one run, so two equal nested runs need two roll-ups to be left
      // out both.
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*best));
    }
  }
  return result;
}

}  // namespace

const GlobalCostAnalytics& GlobalCostAnalytics::empty() {
  static const GlobalCostAnalytics value;
  return value;
}

// The pointers reach into `runs` only during this call; the returned ids are copies.
std::set<base::Uuid> rolledUpRunIds(const std::vector<TestRunCostRecord>& runs) {
  std::vector<const TestRunCostRecord*> pointers;
  pointers.reserve(runs.size());
  for (const auto& run : runs) pointers.push_back(&run);
  return rolledUpRunIdsOf(pointers);
}

// Either mark is enough. The matching above and the breakdowns below must agree on this test, or a
// nested run's credits would be counted twice or lost.
bool isRollupRequest(const AITokenUsage& usage) {
  return usage.model == "nested-run-rollup" || usage.promptType == "runTestRollup";
}

// What the interaction spent itself, without nested runs; a request with no actual credits
// recorded adds 0.
double ownCredits(const InteractionCostRecord& interaction) {
  double total = 0;
  for (const auto& usage : interaction.requests)
    if (!isRollupRequest(usage)) total += usage.actualCreditsUsed.value_or(0.0);
  return total;
}

// The list must be sorted newest first: the front is taken as the last run, and the trend relies
// on the order for equal timestamps.
TestCostAnalytics testAnalytics(const base::Uuid& testId, const std::vector<TestRunCostRecord>& newestFirst) {
  if (newestFirst.empty()) return TestCostAnalytics::empty();
  TestCostAnalytics analytics;
  analytics.testId = testId;
  analytics.runsAnalyzed = static_cast<std::int64_t>(newestFirst.size());
  double total = 0;
  TypeAverages byType;
  for (const auto& run : newestFirst) {
    const double credits = run.totalCredits();
    total += credits;
    // Equal timestamps share one entry; the older run, later in the list, wins.
    analytics.creditTrend[run.timestamp] = credits;
    // The whole cost of the interaction, roll-ups included, unlike the suite and global averages.
    for (const auto& interaction : run.interactionCosts) byType.add(interaction.interactionType, interaction.totalCredits());
  }
  analytics.averageCreditsPerRun = total / static_cast<double>(newestFirst.size());
  analytics.creditsByInteractionType = byType.averages();
  // Only the latest run is itemised, with self-healing kept apart and given its own total.
  for (const auto& interaction : newestFirst.front().interactionCosts) {
    if (interaction.interactionType == "SelfHealing") {
      analytics.lastRunSelfHealingInteractions.push_back(summaryOf(interaction));
      analytics.lastRunSelfHealingTotalCredits += analytics.lastRunSelfHealingInteractions.back().credits;
    } else {
      analytics.lastRunInteractions.push_back(summaryOf(interaction));
    }
  }
  return analytics;
}

SuiteCostAnalytics suiteAnalytics(const std::vector<TestRunCostRecord>& runs) {
  const auto rolledUp = rolledUpRunIds(runs);
  SuiteCostAnalytics analytics;
  TypeAverages byType;
  for (const auto& run : runs) {
    const double credits = run.totalCredits();
    // If a caller of 5 credits includes a roll-up of 2 for a stored run of 2, the suite total is
    // 5, not 7. The per-test sums below still show both runs, 5 and 2, and the average divides by
    // both: 2.5.
    if (!rolledUp.contains(run.id)) analytics.totalCredits += credits;
    analytics.creditsByTest[run.testName] += credits;
    for (const auto& interaction : run.interactionCosts) byType.add(interaction.interactionType, ownCredits(interaction));
  }
  analytics.totalRuns = static_cast<std::int64_t>(runs.size());
  analytics.averageCreditsPerRun = runs.empty() ? 0.0 : analytics.totalCredits / static_cast<double>(runs.size());
  analytics.creditsByInteractionType = byType.averages();
  return analytics;
}

GlobalCostAnalytics globalAnalytics(const std::vector<CostEstimationStorage::ProjectCostData>& projects,
                                    const std::function<base::Date()>& now) {
  using namespace std::chrono_literals;
  // Runs of all projects are matched together, so a nested run is found even when it is stored
  // under another project than its caller. The pointers hold because `projects` is not changed
  // here.
  std::vector<const TestRunCostRecord*> all;
  for (const auto& project : projects)
    for (const auto& run : project.testRuns) all.push_back(&run);
  const auto rolledUp = rolledUpRunIdsOf(all);

  GlobalCostAnalytics analytics;
  TypeAverages byType;
  for (const auto& project : projects) {
    for (const auto& run : project.testRuns) {
      const double credits = run.totalCredits();
      if (!rolledUp.contains(run.id)) {
        analytics.testExecutionCreditsAllTime += credits;
        // The windows overlap: a run 30 hours old adds to the 3-day and 5-day figures but not to
        // the 24-hour one. A run exactly at a limit is outside.
        if (run.timestamp > now() - 24h) analytics.testExecutionCredits24h += credits;
        if (run.timestamp > now() - 72h) analytics.testExecutionCredits3d += credits;
        if (run.timestamp > now() - 120h) analytics.testExecutionCredits5d += credits;
        analytics.testExecutionByProject[project.projectName] += credits;
      }
      for (const auto& interaction : run.interactionCosts) {
        // Outside the check above on purpose: a rolled-up run's requests name the provider and
        // model that were really used, so they count here and the caller's roll-up is skipped.
        byType.add(interaction.interactionType, ownCredits(interaction));
        for (const auto& usage : interaction.requests) {
          if (isRollupRequest(usage)) continue;
          const double requestCredits = usage.actualCreditsUsed.value_or(0.0);
          analytics.testExecutionByProvider[usage.provider] += requestCredits;
          analytics.testExecutionByModel[usage.model] += requestCredits;
        }
      }
    }
  }
  for (const auto& [type, average] : byType.averages()) analytics.mostExpensiveInteractionTypes.push_back({type, average});
  // The averages arrive sorted by type name, and the stable sort keeps that order between equal
  // averages.
  std::stable_sort(analytics.mostExpensiveInteractionTypes.begin(), analytics.mostExpensiveInteractionTypes.end(),
                   [](const InteractionTypeAverage& a, const InteractionTypeAverage& b) { return a.avgCredits > b.avgCredits; });
  return analytics;
}

}  // namespace quarnel::costs
