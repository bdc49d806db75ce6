#include "app/shell/internal/adapters.hpp"

#include "app/agent_device/physical_device_service.hpp"
#include "app/instances/cross_process_bus.hpp"

namespace quarnel::shell::internal {

bool DeviceServiceClaims::claim(const std::string& udid) { return devices_.claim(udid); }

void DeviceServiceClaims::release(const std::string& udid) { devices_.release(udid); }

bool DeviceServiceClaims::isHeld(const std::string& udid) const { return devices_.referenceCount(udid) > 0; }

std::optional<std::string> DeviceServiceClaims::lastError() const { return devices_.lastError.value(); }

void BusAuthEventPublisher::publish(environment::AuthBusEvent event) {
  switch (event) {
    case environment::AuthBusEvent::authSignedIn: return bus_.publish(instances::CrossProcessBusEvent::authSignedIn());
    case environment::AuthBusEvent::authSignedOut: return bus_.publish(instances::CrossProcessBusEvent::authSignedOut());
    case environment::AuthBusEvent::authTokensRefreshed:
      return bus_.publish(instances::CrossProcessBusEvent::authTokensRefreshed());
  }
}

}  // namespace quarnel::shell::internal
