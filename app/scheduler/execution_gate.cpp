/*
 * Passes one run slot between callers on the main executor: a release posts the oldest waiter, or
 * frees the slot when none waits.
 */
#include "app/scheduler/execution_gate.hpp"

namespace quarnel::scheduler {

GateHold& GateHold::operator=(GateHold&& other) noexcept {
  if (this != &other) {
    // The old gate is given back first; overwritten unreleased, it would stay held.
    release();
    gate_ = std::exchange(other.gate_, nullptr);
  }
  return *this;
}

void GateHold::release() {
  // Nulled first, so a repeat gives nothing back.
  if (auto* gate = std::exchange(gate_, nullptr)) gate->release();
}

void ExecutionGate::acquire(std::function<void()> granted) {
  if (!holderActive_) {
    // Set before `granted` runs, so an acquire from inside that callback queues instead of
    // entering twice.
    holderActive_ = true;
    isHeld.set(true);
    granted();
    return;
  }
  // Queued in the same step as the test, so no release can slip in between.
  waiters_.push_back(std::move(granted));
}

void ExecutionGate::acquireHold(std::function<void(GateHold)> granted) {
  acquire([this, granted = std::move(granted)] { granted(GateHold(*this)); });
}

bool ExecutionGate::tryAcquire() {
  if (holderActive_) return false;
  holderActive_ = true;
  isHeld.set(true);
  return true;
}

std::optional<GateHold> ExecutionGate::tryAcquireHold() {
  if (!tryAcquire()) return std::nullopt;
  return GateHold(*this);
}

void ExecutionGate::release() {
  if (!waiters_.empty()) {
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    main_.post(std::move(next));
    return;
  }
  holderActive_ = false;
  isHeld.set(false);
}

}  // namespace quarnel::scheduler
