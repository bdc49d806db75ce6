// Where work is queued to run later on one thread: the application's main loop and the view
// models that live on it. Worker threads report back by posting here; nothing blocking runs
// on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quarnel::base {

// Runs posted tasks one at a time on its own thread, never inside the call that posted them.
// post and postAfter may be called from any thread, including from a running task.
class Executor {
 public:
  using Task = std::function<void()>;
  using Duration = std::chrono::nanoseconds;

  virtual ~Executor() = default;

  // Tasks posted with post run in the order they were posted.
  virtual void post(Task task) = 0;

  // Runs `task` no earlier than `delay` from now; delayed tasks run in the order they fall
  // due. A delay of zero or less is a plain post, keeping its place among posted tasks.
  virtual void postAfter(Duration delay, Task task) = 0;
};

// The headless main loop: a Boost.Asio io_context run on the thread that calls run().
// Tasks still queued when it is destroyed are destroyed without running. A task that throws
// ends the current run() or runUntilIdle() with that exception; the tasks after it stay
// queued for the next call.
class IoContextExecutor final : public Executor {
 public:
  IoContextExecutor();
  ~IoContextExecutor() override;
  IoContextExecutor(const IoContextExecutor&) = delete;
  IoContextExecutor& operator=(const IoContextExecutor&) = delete;

  void post(Task task) override;
  void postAfter(Duration delay, Task task) override;

  // Runs tasks on the calling thread, waiting while there are none, until stop().
  void run();

  // Runs tasks on the calling thread until none is queued and no delayed task is pending,
  // waiting out pending delays; for tests and one-shot tools.
  void runUntilIdle();

  // Ends run() once the tasks posted before this call have run. Safe from any thread and
  // from a task; when nothing is running, the next run() or runUntilIdle() ends at that point.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::base
