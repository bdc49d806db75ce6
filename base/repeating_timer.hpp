// A periodic tick: the heartbeats, polls and sweeps of the services. Ticks run one at a time on
// a serial queue of the timer's own, which borrows a pool thread only while a tick runs; the
// wait between ticks is on the queues' one timer thread, so an idle timer holds no thread.
// The tick itself is always a public function of its owner, so tests call it directly instead
// of waiting for the timer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace quarnel::base {

class SerialQueue;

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
  mutable std::mutex mutex_;  // guards queue_
  std::shared_ptr<SerialQueue> queue_;
};

}  // namespace quarnel::base
