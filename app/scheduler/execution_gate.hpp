// The one gate of this instance's unattended runs: scheduled events, trigger files, agent
// requests and the window's direct runs take it in turn, waiters first come, first served.
// Lives on the main executor; every operation is one uninterrupted step there, so no lock.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "app/projects/window_services.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::scheduler {

class ExecutionGate;

// Holding the gate: gives it back when it goes, on every path out of a run. Move-only; an
// empty hold (default, moved from, or released) gives nothing back.
class GateHold {
 public:
  GateHold() = default;
  explicit GateHold(ExecutionGate& gate) : gate_(&gate) {}
  GateHold(GateHold&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
  GateHold& operator=(GateHold&& other) noexcept;
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
  ~GateHold() { release(); }

  bool holds() const { return gate_ != nullptr; }
  // Gives the gate back now; later calls and the destructor do nothing.
  void release();

 private:
  ExecutionGate* gate_ = nullptr;
};

class ExecutionGate final : public projects::RunGate {
 public:
  // Resumed waiters continue in a later step of `mainExecutor`, never inside release().
  explicit ExecutionGate(base::Executor& mainExecutor) : main_(mainExecutor) {}

  // Mirrors holderActive; observers see no change while the gate passes between holders.
  base::Observable<bool> isHeld{false};

  // `granted` runs at once when the gate is free, else in its turn after the earlier waiters.
  // A waiter cannot withdraw: whatever happened to its task meanwhile, it gets the gate in its
  // turn and must give it back, so the callers behind it wait for it.
  void acquire(std::function<void()> granted) override;
  // The same, with the gate handed over as a hold that gives it back when it goes.
  void acquireHold(std::function<void(GateHold)> granted);
  // Takes the gate when it is free; never queues.
  bool tryAcquire();
  std::optional<GateHold> tryAcquireHold();
  // To the oldest waiter (the gate stays held), else free. A release without a hold passes the
  // gate on all the same; callers keep their pairs.
  void release() override;

  std::size_t waiterCount() const { return waiters_.size(); }

 private:
  base::Executor& main_;
  bool holderActive_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace quarnel::scheduler
