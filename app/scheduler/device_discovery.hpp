#pragma once

#include <vector>

#include "app/scheduler/schedule_event_editor.hpp"
#include "core/target_platform.hpp"

namespace quarnel::platform {
class EmulatorLifecycleManager;
class ProcessRunner;
class SimulatorDiscoveryService;
}  // namespace quarnel::platform

namespace quarnel::scheduler {

// The devices a scheduled event may name: the simulators simctl lists for iOS, the AVDs the SDK
// lists for Android, each with whether it runs now. Asks the tools afresh (blocking), so call it
// where a spinner may show.
struct DeviceSources {
  platform::SimulatorDiscoveryService& simulators;
  platform::EmulatorLifecycleManager& emulators;
  const platform::ProcessRunner& processRunner;
};
std::vector<DiscoveredDevice> discoverDevices(core::TargetPlatform platform, const DeviceSources& sources);

}  // namespace quarnel::scheduler
