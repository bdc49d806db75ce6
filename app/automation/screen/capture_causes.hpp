// Why the engine asked the device for a screenshot: each capture that costs the device a full
// screen image counts under the cause of the scope open on its thread, so a run can say where
// its screenshots went (the step's log line after each step, bench/warm_run_screencaps.sh).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel::automation {

enum class CaptureCause : std::uint8_t {
  recall,          // matching a remembered action against the screen
  settle,          // waiting for the screen to stop changing after an action
  stepFrame,       // the before and after frames of a recorded step
  check,           // assertions, waits and other looks at the screen that judge it
  captureSession,  // the run's continuous video
  other,           // resolving a target, the run's look at the resolution, and the rest
};
inline constexpr std::size_t kCaptureCauseCount = 6;

// The cause that captures on this thread count under until the scope closes; scopes nest, the
// innermost wins.
class CaptureCauseScope {
 public:
  explicit CaptureCauseScope(CaptureCause cause);
  ~CaptureCauseScope();
  CaptureCauseScope(const CaptureCauseScope&) = delete;
  CaptureCauseScope& operator=(const CaptureCauseScope&) = delete;
  // `other` where no scope is open.
  static CaptureCause current();

 private:
  CaptureCause previous_;
};

using CaptureTally = std::array<std::uint64_t, kCaptureCauseCount>;

// Device captures by cause, counted from any thread.
class CaptureCounts {
 public:
  void count(CaptureCause cause) { counts_[static_cast<std::size_t>(cause)].fetch_add(1, std::memory_order_relaxed); }
  CaptureTally tally() const;

 private:
  std::array<std::atomic<std::uint64_t>, kCaptureCauseCount> counts_{};
};

// "recall 1, settle 3, step frame 0, check 0, capture session 0, other 0": the captures between
// two tallies, every cause named.
std::string describeCaptures(const CaptureTally& since, const CaptureTally& now);

}  // namespace quarnel::automation
