/*
 * Pure functions that reduce finished steps and tests to the figures an envelope carries.
 * `traceFor` condenses the steps of one test, and `traceAfter` folds finished tests, taken in
 * order, into the single trace of the request. Nothing is kept here between calls, so the caller
 * holds the current trace and the credit baseline.
 */
#include "core/result_envelope_lifecycle.hpp"

#include <algorithm>

#include "core/result_envelope_texts.hpp"

namespace quarnel::core {
using TraceInfo = AgentRunResult::TraceInfo;

AgentRunResult::Summary summarize(const std::vector<AgentRunResult::TestResult>& tests) {
  AgentRunResult::Summary summary{static_cast<std::int64_t>(tests.size()), 0, 0};
  for (const auto& test : tests) {
    if (test.status == step_status::passed) ++summary.testsPassed;
    summary.durationSeconds += test.durationSeconds;
  }
  return summary;
}

TraceInfo traceFor(std::string artifactsDir, const std::vector<AgentRunResult::Step>& steps) {
  TraceInfo trace{std::move(artifactsDir)};
  // The result is the step's own `index` field, not its position in the vector, so numbering may
  // start anywhere.
  auto failed = std::find_if(steps.begin(), steps.end(), [](const auto& step) { return step.status == step_status::failed; });
  if (failed != steps.end()) trace.failedStepIndex = failed->index;
  auto last = std::find_if(steps.rbegin(), steps.rend(), [](const auto& step) { return step.status != step_status::skipped; });
  if (last != steps.rend()) trace.lastStepIndex = last->index;
  return trace;
}

std::optional<TraceInfo> traceAfter(const std::optional<TraceInfo>& current, const AgentRunResult::TestResult& finished) {
  if (!finished.trace) return current;
  bool finishedFailed = std::any_of(finished.steps.begin(), finished.steps.end(),
                                    [](const auto& step) { return step.status == step_status::failed; });
  // Only a current trace with a failure is protected, and only from a test without one; a later
  // traced failure still takes over.
  if (!finishedFailed && current && current->failedStepIndex) return current;
  return finished.trace;
}

std::optional<double> creditsSpent(std::optional<double> baseline, double now) {
  if (!baseline) return std::nullopt;
  // A baseline of 12 and a reading of 10 give -2, which is raised to 0.
  return std::max(0.0, now - *baseline);
}

}  // namespace quarnel::core
