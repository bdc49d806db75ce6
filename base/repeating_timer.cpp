#include "base/repeating_timer.hpp"

#include "base/serial_queue.hpp"

namespace quarnel::base {
namespace {

// One beat: runs the tick, then queues the next beat, unless the timer went meanwhile. Only the
// queue's weak handle is kept, so a cancelled or destroyed timer's queue ends with its owner.
struct Beat {
  std::weak_ptr<SerialQueue> queue;
  RepeatingTimer::Duration interval;
  std::shared_ptr<std::function<void()>> tick;
  std::chrono::steady_clock::time_point due;

  void operator()() {
    (*tick)();
    auto next = *this;
    next.due += interval;
    auto now = std::chrono::steady_clock::now();
    if (next.due < now) next.due = now + interval;  // a slow tick or a suspended machine skips missed beats
    auto owner = queue.lock();
    if (owner) owner->postAfter(next.due - now, std::move(next));
  }
};

}  // namespace

void RepeatingTimer::start(Duration interval, std::function<void()> tick) {
  cancel();
  auto queue = std::make_shared<SerialQueue>("timer");
  Beat first{queue, interval, std::make_shared<std::function<void()>>(std::move(tick)),
             std::chrono::steady_clock::now() + interval};
  {
    std::lock_guard lock(mutex_);
    queue_ = queue;
  }
  queue->postAfter(interval, std::move(first));
}

void RepeatingTimer::cancel() {
  std::shared_ptr<SerialQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = std::move(queue_);
  }
  // The last owner going ends the queue: a running tick finishes first, unless this is that tick.
  queue.reset();
}

bool RepeatingTimer::isRunning() const {
  std::lock_guard lock(mutex_);
  return queue_ != nullptr;
}

}  // namespace quarnel::base
