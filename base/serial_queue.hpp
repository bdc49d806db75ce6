// A serial work queue: the decoders, renderers and service workers that must not run two tasks
// at once, and must not block the thread that hands them work.
//
// Most queues sit idle most of the time, so by default a queue owns no thread: while it has
// work it borrows one from a process-wide pool, which starts a thread whenever every one it has
// is busy (a task that blocks, even for long, so never holds up another queue) and lets a
// thread go once it has been idle a while. Delayed tasks wait on the pool's one timer thread.
// A queue whose tasks need the same thread every time (thread-local state that is costly to
// build, or a library that keeps per-thread state) asks for a thread of its own.
#pragma once

#include <atomic>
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

namespace internal {
struct SerialQueueState;  // what a queue shares with the thread that runs it
}

// Tasks run one at a time: posted ones in the order posted, delayed ones once due, in the order
// they fall due. Destruction runs no further task after the one in progress, drops the rest,
// and waits for the one in progress to end. When a task's captures hold the last owner of the
// queue, destruction happens inside that task: it then does not wait, and what the task still
// touches of the queue stays until it returns.
class SerialQueue final : public Executor {
 public:
  enum class Thread {
    shared,  // borrows a pool thread while it has work
    own,     // keeps one thread for its whole life: every task runs on that same thread
  };

  explicit SerialQueue(std::string label, Thread thread = Thread::shared);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Task task) override;
  void postAfter(Duration delay, Task task) override;

  // Blocks the caller until the queue is idle: every task posted before the call, and every
  // delayed one, has run. Must not be called from a task of this queue.
  void waitUntilIdle();

  // Whether the caller is a task of this queue.
  bool isCurrent() const;

  // Runs `task` on the queue and waits until it ran; from a task of this queue it runs in
  // place. A task that destruction drops does not run, and the wait ends all the same.
  void runAndWait(const Task& task);

  const std::string& label() const { return label_; }

  // How long an idle pool thread waits for work before it ends.
  static constexpr std::chrono::seconds kPoolThreadLinger{5};

 private:
  using State = internal::SerialQueueState;
  static void runOwnThread(const std::shared_ptr<State>& state);

  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;  // own-thread queues only
};

}  // namespace quarnel::base
