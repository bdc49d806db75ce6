// A serial work queue on a thread of its own: the decoders and renderers that must not run two
// frames at once, and must not block the thread that hands them work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/executor.hpp"

namespace quarnel::base {

// Tasks run one at a time on the queue's thread: posted ones in the order posted, delayed ones
// once due, in the order they fall due. Destruction runs no further task after the one in
// progress, drops the rest, and joins the thread. When a task's captures hold the last owner of
// the queue, destruction happens on the queue's own thread: the thread is then let go instead,
// and ends once that task returns (it shares the queue's state, so nothing it touches is gone).
class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Task task) override;
  void postAfter(Duration delay, Task task) override;

  // Blocks the caller until the queue is idle: every task posted before the call, and every
  // delayed one, has run. Must not be called from a task of this queue.
  void waitUntilIdle();

  // Whether the caller is a task of this queue.
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Runs `task` on the queue and waits until it ran; from a task of this queue it runs in
  // place. A task that destruction drops does not run, and the wait ends all the same.
  void runAndWait(const Task& task);

  const std::string& label() const { return label_; }

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Task> ready;
    std::multimap<TimePoint, Task> delayed;  // equal times keep their posting order
    bool running = false;
    bool stopping = false;
    bool idleLocked() const { return ready.empty() && delayed.empty() && !running; }
  };

  static void run(const std::shared_ptr<State>& state);

  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quarnel::base
