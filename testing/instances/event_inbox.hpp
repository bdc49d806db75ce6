// Collects bus events delivered on another thread and lets a test wait for them, with a
// generous deadline so a loaded machine only slows a test down instead of failing it.
//
// The handler shares the inbox's state instead of pointing at the inbox, so an event that
// is still in flight when a test ends lands in state that outlives it; tests then never
// have to order their inboxes against the buses that feed them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/instances/cross_process_bus.hpp"

namespace quarnel::testing {

class EventInbox {
 public:
  instances::CrossProcessBus::Handler handler() {
    return [state = state_](const instances::CrossProcessBusEvent& event) {
      std::lock_guard lock(state->mutex);
      state->events.push_back(event);
      state->changed.notify_all();
    };
  }

  // True once at least `count` events have arrived.
  bool waitFor(std::size_t count, std::chrono::seconds deadline = std::chrono::seconds(10)) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, deadline, [&] { return state_->events.size() >= count; });
  }

  std::vector<instances::CrossProcessBusEvent> events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<instances::CrossProcessBusEvent> events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quarnel::testing
