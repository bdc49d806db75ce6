// How result envelopes develop and end: what a writer derives from finished
// tests, the one envelope quarnel-mcp writes itself, the application's clean-up of the results
// folder at launch, and the plain reading of an envelope that the MCP tools rely on.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/iso8601.hpp"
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

// The credits a request consumed: the baseline minus the figure now, never below 0; nothing
// when no baseline was taken.
std::optional<double> creditsSpent(std::optional<double> baseline, double now);

// quarnel-mcp's answer for a run request it took back before the application picked it up.
AgentRunResult cancelledBeforePickup(std::string requestId, base::Date now);

// Terminal envelopes whose file is older than this are pruned at launch.
inline constexpr std::chrono::seconds terminalEnvelopeRetention{604800};

struct ResultsRecovery {
  std::vector<std::filesystem::path> rewritten;  // non-terminal envelopes closed as "error"
  std::vector<std::filesystem::path> deleted;    // terminal envelopes past their retention
};

// The application's launch-time pass over every "*.json" file of `resultsDirectory`
// (by default the results folder): a file that does not read is left alone; a terminal
// envelope whose modification time is more than `terminalEnvelopeRetention` before `now` is
// deleted; a non-terminal one is closed in place as "error", keeping only its request id,
// source, project and platform. No failure is reported; the result lists what was done.
ResultsRecovery recoverResultsAfterRestart(base::Date now);
ResultsRecovery recoverResultsAfterRestart(const std::filesystem::path& resultsDirectory, base::Date now);

// True for the statuses that `isTerminal` holds terminal, by raw name; false for any other text.
bool isTerminalStatusName(std::string_view status);

// What quarnel-mcp's tools take from an envelope: they read it as a plain JSON object, never
// through `AgentRunResult`, so that a file from a newer or older writer still answers.
struct EnvelopeStatusView {
  std::string status;
  // "terminal" when it holds a boolean, else judged from the status name.
  bool terminal = false;
  std::optional<std::string> requestId;
  std::optional<std::string> source;
  std::optional<std::string> projectName;

  // Nothing when the text is not a JSON object with a string under "status".
  static std::optional<EnvelopeStatusView> fromText(std::string_view text);
};

}  // namespace quarnel::core
