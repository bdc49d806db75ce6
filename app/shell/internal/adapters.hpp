// The small adapters through which the composition root lets one module's service stand where
// another module declared the interface it needs: the sign-in events on the bus.
#pragma once

#include "app/environment/auth_manager.hpp"

namespace quarnel::instances {
class CrossProcessBus;
}  // namespace quarnel::instances

namespace quarnel::shell::internal {

// Sign-in, sign-out and refresh go out on the cross-process bus so that siblings reload.
class BusAuthEventPublisher final : public environment::AuthEventPublisher {
 public:
  explicit BusAuthEventPublisher(instances::CrossProcessBus& bus) : bus_(bus) {}
  void publish(environment::AuthBusEvent event) override;

 private:
  instances::CrossProcessBus& bus_;
};

}  // namespace quarnel::shell::internal
