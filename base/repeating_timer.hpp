// A periodic tick on a thread of its own: the heartbeats, polls and sweeps of the services.
// The tick itself is always a public function of its owner, so tests call it directly instead
// of waiting for the timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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
  // that tick itself, in which case no further tick runs. A tick may also destroy its timer.
  void cancel();

  bool isRunning() const;

 private:
  // What the tick thread reads: shared with it, so a tick that destroys the timer leaves the
  // thread, which can only be detached then, nothing freed to read.
  struct Loop {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
  };
  static void run(const std::shared_ptr<Loop>& loop, Duration interval, const std::function<void()>& tick);

  mutable std::mutex mutex_;  // guards loop_ and thread_
  std::shared_ptr<Loop> loop_;
  std::thread thread_;
};

}  // namespace quarnel::base
