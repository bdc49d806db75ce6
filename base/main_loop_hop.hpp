// A worker's way onto the main loop when it must wait for what it hands over (booking an
// answer's credits before the step that asked goes on). The quit blocks the main loop while it
// waits for the workers to end, so a worker waiting on the loop then would wait forever: once
// the hop is closed, every waiting call gives up and every later one returns at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/executor.hpp"

namespace quarnel::base {

class MainLoopHop {
 public:
  explicit MainLoopHop(std::shared_ptr<base::Executor> main);
  MainLoopHop(const MainLoopHop&) = delete;
  MainLoopHop& operator=(const MainLoopHop&) = delete;

  // Runs `task` on the main loop and waits until it has run: true then. False when the hop was
  // closed before the task ran; the task is then either dropped or runs later with no one
  // waiting, so it owns everything it touches. Never call from the main loop itself.
  bool runAndWait(std::function<void()> task);

  // Wakes every waiting call; later calls return false without posting. Any thread, idempotent;
  // the quit calls it before it waits for the workers.
  void close();
  bool isClosed() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  std::shared_ptr<base::Executor> main_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quarnel::base
