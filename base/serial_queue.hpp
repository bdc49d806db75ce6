// A serial work queue on a thread of its own: the decoders and renderers that must not run two
// frames at once, and must not block the thread that hands them work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/executor.hpp"

namespace quarnel::base {

// Tasks run one at a time on the queue's thread: posted ones in the order posted, delayed ones
// once due, in the order they fall due. Destruction runs no further task after the one in
// progress, drops the rest, and joins the thread; so it must not happen on the queue's thread.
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

  void run();
  bool idleLocked() const { return ready_.empty() && delayed_.empty() && !running_; }

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Task> ready_;
  std::multimap<TimePoint, Task> delayed_;  // equal times keep their posting order
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnel::base
