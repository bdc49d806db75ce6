#include "app/scheduler/device_discovery.hpp"

#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"

namespace quarnel::scheduler {

std::vector<DiscoveredDevice> discoverDevices(core::TargetPlatform platform, const DeviceSources& sources) {
  std::vector<DiscoveredDevice> devices;
  if (platform == core::TargetPlatform::iOS) {
    sources.simulators.refresh();
    for (const auto& simulator : sources.simulators.simulatorList())
      devices.push_back({simulator.udid, simulator.name, simulator.runtime,
                         simulator.state == platform::SimulatorDevice::DeviceState::booted});
    return devices;
  }
  auto& emulators = sources.emulators;
  emulators.publishAVDs(platform::ADBLocator::listDevices(sources.processRunner));
  emulators.refreshClaimHolders();
  auto running = emulators.runningAVDNames();
  for (const auto& name : emulators.availableAVDNames()) devices.push_back({name, name, std::nullopt, running.contains(name)});
  return devices;
}

}  // namespace quarnel::scheduler
