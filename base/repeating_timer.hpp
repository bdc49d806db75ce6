// A periodic tick on a thread of its own: the heartbeats, polls and sweeps of the services.
// The tick itself is always a public function of its owner, so tests call it directly instead
// of waiting for the timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quarnel::base {

class RepeatingTimer {
 public:
  using Duration = std::chrono::steady_clock::duration;

  RepeatingTimer() = default;
  ~RepeatingTimer() { cancel(); }
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // First fires `interval` from now, then every `interval`. Restarting replaces the old tick.
  void start(Duration interval, std::function<void()> tick);

  // Stops the ticks; a tick that is running finishes first, unless cancel() is called from
  // that tick itself, in which case no further tick runs.
  void cancel();

  bool isRunning() const;

 private:
  void run(Duration interval, std::function<void()> tick);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace quarnel::base
