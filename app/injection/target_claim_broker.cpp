#include "app/injection/target_claim_broker.hpp"

#include "app/agent_device/physical_device_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"

namespace quarnel::injection {

DiscoveryServiceClaimBroker::DiscoveryServiceClaimBroker(platform::SimulatorDiscoveryService& simulators,
                                                         agent_device::PhysicalDeviceService& devices,
                                                         platform::EmulatorLifecycleManager& emulators)
    : simulators_(simulators), devices_(devices), emulators_(emulators) {}

bool DiscoveryServiceClaimBroker::claim(Kind kind, const std::string& key, double timeoutSeconds) {
  switch (kind) {
    case Kind::simulator: return simulators_.claim(key, timeoutSeconds);
    case Kind::physicalDevice: return devices_.claim(key);
    case Kind::androidEmulator: return emulators_.claim(key);
  }
  return false;
}

void DiscoveryServiceClaimBroker::release(Kind kind, const std::string& key) {
  switch (kind) {
    case Kind::simulator: simulators_.release(key); break;
    case Kind::physicalDevice: devices_.release(key); break;
    case Kind::androidEmulator: emulators_.release(key); break;
  }
}

bool DiscoveryServiceClaimBroker::isHeld(Kind kind, const std::string& key) const {
  switch (kind) {
    case Kind::simulator: return simulators_.holdsClaim(key);
    case Kind::physicalDevice: return devices_.referenceCount(key) > 0;
    case Kind::androidEmulator: return emulators_.holdsClaim(key);
  }
  return false;
}

std::string DiscoveryServiceClaimBroker::claimFailureReason(Kind kind) const {
  switch (kind) {
    case Kind::simulator:
      return simulators_.currentError().value_or("simulator unavailable or claimed by another window");
    case Kind::physicalDevice: return devices_.currentError().value_or("device unavailable or claimed by another window");
    case Kind::androidEmulator:
      return emulators_.currentError().value_or("emulator unavailable or claimed by another window");
  }
  return {};
}

}  // namespace quarnel::injection
