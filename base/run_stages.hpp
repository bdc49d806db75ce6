// The stages of preparing a run, each logged at info level with its own duration and the time
// since the run's request was taken, so that quarnel.log tells where the time before the first
// step goes ("[Tag] Run stage: device bound in 812 ms (+3 420 ms)"). Runs are prepared one at a
// time (the run gate), so one process-wide reference time serves every module that logs a
// stage; a stage logged with no run begun shows its duration alone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quarnel::base {

class RunStages {
 public:
  using Clock = std::chrono::steady_clock;

  // A new run's request was taken: later stages count from here.
  static void begin();
  // Logs "Run stage: <stage> in <took> ms (+<since begin> ms)[: <detail>]".
  static void mark(LogTag tag, std::string_view stage, Clock::duration took, std::string_view detail = {});
  // The same, timed from `since`.
  static void markSince(LogTag tag, std::string_view stage, Clock::time_point since, std::string_view detail = {});
  // The first step of the run begun last started: logged once per run, timed from begin().
  // Nothing is logged with no run begun (a run from the window) or after the first.
  static void firstStepStarted(LogTag tag, std::string_view detail);
  // The line mark() writes, for a given time since begin (none: no run begun).
  static std::string line(std::string_view stage, Clock::duration took, std::optional<Clock::duration> sinceBegin,
                          std::string_view detail);
};

}  // namespace quarnel::base
