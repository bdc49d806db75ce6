// Work that may run at once: each posted task starts at once on a thread of its own, taken from
// the runner's idle threads or started for it, so a task that blocks (a network call, an
// archive) never holds up another. For services whose operations are independent; state they
// share must be guarded by them. Idle threads end after a while, so an idle runner keeps none.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/executor.hpp"

namespace quarnel::base {

class SerialQueue;

namespace internal {
struct ConcurrentRunnerState;
}

// Not an ordered executor: tasks posted one after the other may run in any order, and at once.
// postAfter starts its task no earlier than the delay. Destruction starts no further task, drops
// the delayed ones, and waits for every task in progress to end; from one of its own tasks it
// waits for the others only.
class ConcurrentRunner final : public Executor {
 public:
  explicit ConcurrentRunner(std::string label);
  ~ConcurrentRunner() override;
  ConcurrentRunner(const ConcurrentRunner&) = delete;
  ConcurrentRunner& operator=(const ConcurrentRunner&) = delete;

  void post(Task task) override;
  void postAfter(Duration delay, Task task) override;

  // Blocks until every task posted before the call, every delayed one and every task they
  // posted meanwhile has ended. Must not be called from a task of this runner.
  void waitUntilIdle();

  // How long an idle thread waits for a task before it ends.
  static constexpr std::chrono::seconds kThreadLinger{5};

 private:
  using State = internal::ConcurrentRunnerState;
  std::shared_ptr<State> state_;
  std::unique_ptr<SerialQueue> timers_;  // delayed tasks wait here, then start as posted ones
};

}  // namespace quarnel::base
