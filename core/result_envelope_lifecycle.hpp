// What the application's result envelopes derive from a request's state: the totals and the
// trace of finished tests, and the credits the request consumed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result_envelope.hpp"

namespace quarnel::core {

// Totals of finished tests: how many ran, how many passed, and the sum of their durations
// (not the wall-clock time of the run).
AgentRunResult::Summary summarize(const std::vector<AgentRunResult::TestResult>& tests);

// The trace of one test run from its steps: the index of the first failed step and of the
// last step that was not skipped, each absent when there is none.
AgentRunResult::TraceInfo traceFor(std::string artifactsDir, const std::vector<AgentRunResult::Step>& steps);

// The envelope's trace once `finished` is done: its trace replaces the current one, except
// that a test without a failed step never replaces a trace that points at a failure.
std::optional<AgentRunResult::TraceInfo> traceAfter(const std::optional<AgentRunResult::TraceInfo>& current,
                                                   const AgentRunResult::TestResult& finished);

// The credits a request consumed, from two readings of the account's running total of credits
// spent: the total now less the total at the baseline, never below 0; nothing when no baseline
// was taken.
std::optional<double> creditsSpent(std::optional<double> baseline, double now);

}  // namespace quarnel::core
