// Collects bus events delivered on another thread and lets a test wait for them, with a
// generous deadline so a loaded machine only slows a test down instead of failing it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/instances/cross_process_bus.hpp"

namespace quarnel::testing {

class EventInbox {
 public:
  instances::CrossProcessBus::Handler handler() {
    return [this](const instances::CrossProcessBusEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }

  // True once at least `count` events have arrived.
  bool waitFor(std::size_t count, std::chrono::seconds deadline = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return events_.size() >= count; });
  }

  std::vector<instances::CrossProcessBusEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<instances::CrossProcessBusEvent> events_;
};

}  // namespace quarnel::testing
