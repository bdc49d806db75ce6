#include "core/result_envelope_lifecycle.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope_texts.hpp"

namespace quarnel::core {
namespace fs = std::filesystem;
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
  if (!finishedFailed && current && current->failedStepIndex) return current;
  return finished.trace;
}

std::optional<double> creditsSpent(std::optional<double> baseline, double now) {
  if (!baseline) return std::nullopt;
  return std::max(0.0, *baseline - now);
}

AgentRunResult cancelledBeforePickup(std::string requestId, base::Date now) {
  return AgentRunResult({.requestId = std::move(requestId),
                         .source = std::string(envelope_source::runTest),
                         .status = AgentRunStatus::cancelled,
                         .updatedAt = now,
                         .message = std::string(envelope_message::cancelledBeforePickup)});
}

namespace {

std::vector<fs::path> jsonFilesIn(const fs::path& directory) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::error_code kindError;
    if (it->path().extension() == ".json" && it->is_regular_file(kindError)) files.push_back(it->path());
  }
  // A stable order keeps the report (and any log of it) reproducible.
  std::sort(files.begin(), files.end());
  return files;
}

// An unreadable stamp counts as now, so a file we cannot judge is kept.
base::Date modificationTime(const fs::path& file, base::Date now) {
  std::error_code error;
  auto stamp = fs::last_write_time(file, error);
  if (error) return now;
  return std::chrono::time_point_cast<base::Date::duration>(std::chrono::file_clock::to_sys(stamp));
}

}  // namespace

ResultsRecovery recoverResultsAfterRestart(base::Date now) {
  return recoverResultsAfterRestart(AgentPaths::agentResultsDirectory(), now);
}

ResultsRecovery recoverResultsAfterRestart(const fs::path& resultsDirectory, base::Date now) {
  ResultsRecovery recovery;
  // Listed first: rewriting creates temporary files in the folder being walked.
  for (const auto& file : jsonFilesIn(resultsDirectory)) {
    auto envelope = AgentRunResult::read(file);
    if (!envelope) continue;
    if (envelope->terminal()) {
      if (now - modificationTime(file, now) <= terminalEnvelopeRetention) continue;
      std::error_code error;
      if (fs::remove(file, error)) recovery.deleted.push_back(file);
      continue;
    }
    AgentRunResult closed({.requestId = envelope->requestId(),
                           .source = envelope->source(),
                           .status = AgentRunStatus::error,
                           .updatedAt = now,
                           .projectName = envelope->projectName(),
                           .platform = envelope->platform(),
                           .message = std::string(envelope_message::restartedDuringRun)});
    // In place, not at the location of the stored request id: the file found here is the one
    // to close, and an id from the file's text must not steer where we write.
    try {
      closed.writeTo(file);
      recovery.rewritten.push_back(file);
    } catch (const std::exception&) {
      // The next launch tries again; nothing else depends on this write.
    }
  }
  return recovery;
}

bool isTerminalStatusName(std::string_view status) {
  auto value = fromRawValue<AgentRunStatus>(status);
  return value && isTerminal(*value);
}

std::optional<EnvelopeStatusView> EnvelopeStatusView::fromText(std::string_view text) {
  auto json = base::tryParseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  auto status = json->find("status");
  if (status == json->end() || !status->is_string()) return std::nullopt;
  auto stringAt = [&](const char* key) -> std::optional<std::string> {
    auto found = json->find(key);
    if (found == json->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  EnvelopeStatusView view;
  view.status = status->get<std::string>();
  auto terminal = json->find("terminal");
  view.terminal = terminal != json->end() && terminal->is_boolean() ? terminal->get<bool>() : isTerminalStatusName(view.status);
  view.requestId = stringAt("requestId");
  view.source = stringAt("source");
  view.projectName = stringAt("projectName");
  return view;
}

}  // namespace quarnel::core
