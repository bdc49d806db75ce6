/*
 * Formats stage timings and logs them against one process-wide start time. begin() sets that time
 * and clears the first-step flag together; mark() and firstStepStarted() read this state under the
 * same mutex, then build their text with line() and log once the lock is released.
 */
#include "base/run_stages.hpp"

#include <mutex>

namespace quarnel::base {

namespace {

std::mutex beginMutex;
// Empty until the first begin() and not emptied after a run, so a stage logged between runs counts
// from the last one begun.
std::optional<RunStages::Clock::time_point> begunAt;
bool firstStepLogged = false;

long long millisecondsOf(RunStages::Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

void RunStages::begin() {
  std::lock_guard lock(beginMutex);
  begunAt = Clock::now();
  firstStepLogged = false;
}

std::string RunStages::line(std::string_view stage, Clock::duration took, std::optional<Clock::duration> sinceBegin,
                            std::string_view detail) {
  std::string text = "Run stage: ";
  text += stage;
  text += " in " + std::to_string(millisecondsOf(took)) + " ms";
  if (sinceBegin) text += " (+" + std::to_string(millisecondsOf(*sinceBegin)) + " ms)";
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

void RunStages::mark(LogTag tag, std::string_view stage, Clock::duration took, std::string_view detail) {
  std::optional<Clock::duration> since;
  {
    std::lock_guard lock(beginMutex);
    if (begunAt) since = Clock::now() - *begunAt;
  }
  log(LogLevel::info, tag, "RunStages", line(stage, took, since, detail));
}

void RunStages::markSince(LogTag tag, std::string_view stage, Clock::time_point since, std::string_view detail) {
  mark(tag, stage, Clock::now() - since, detail);
}

void RunStages::firstStepStarted(LogTag tag, std::string_view detail) {
  Clock::duration since;
  {
    std::lock_guard lock(beginMutex);
    if (!begunAt || firstStepLogged) return;
    // Set under the lock that tested it, so of two threads arriving together just one logs.
    firstStepLogged = true;
    since = Clock::now() - *begunAt;
  }
  // The step's duration is the time since begin(), so both figures match, as in "in 1500 ms (+1500
  // ms)".
  log(LogLevel::info, tag, "RunStages", line("first step started", since, since, detail));
}

}  // namespace quarnel::base
