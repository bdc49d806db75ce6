// Keeps the sign-in announcements an authentication manager makes, in place of the
// cross-process bus, for tests and benches that run one instance.
#pragma once

#include <mutex>
#include <vector>

#include "app/environment/auth_manager.hpp"

namespace quarnel::environment::test {

class RecordingAuthEvents final : public AuthEventPublisher {
 public:
  void publish(AuthBusEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<AuthBusEvent> recorded() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<AuthBusEvent> events_;
};

}  // namespace quarnel::environment::test
