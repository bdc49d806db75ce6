#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/scheduler/schedule_event_editor.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "core/target_platform.hpp"

namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::platform {
class EmulatorLifecycleManager;
class ProcessRunner;
class SimulatorDiscoveryService;
}  // namespace quarnel::platform

namespace quarnel::scheduler {

// The devices a scheduled event may name: the simulators simctl lists for iOS, the AVDs the SDK
// lists for Android, each with whether it runs now. Asks the tools afresh and blocks while they
// run (each within its limit), so call it on a worker, never on the main loop.
struct DeviceSources {
  platform::SimulatorDiscoveryService& simulators;
  platform::EmulatorLifecycleManager& emulators;
  const platform::ProcessRunner& processRunner;
};
std::vector<DiscoveredDevice> discoverDevices(core::TargetPlatform platform, const DeviceSources& sources);

// The schedule editor's device loads: each runs discoverDevices on a worker of its own, one load
// after another, and hands the list to `done` on the main executor, where the editor lives, so
// the window goes on answering while the tools run. A list that comes after this object ended
// is dropped. Ending waits for a load in progress (its tools are bounded).
class DeviceDiscovery {
 public:
  DeviceDiscovery(DeviceSources sources, base::Executor& mainExecutor);
  ~DeviceDiscovery();
  DeviceDiscovery(const DeviceDiscovery&) = delete;
  DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

  void discover(core::TargetPlatform platform, std::function<void(std::vector<DiscoveredDevice>)> done);

 private:
  DeviceSources sources_;
  base::Executor& main_;
  base::Lifetime lifetime_;
  std::unique_ptr<base::SerialQueue> worker_;
};

}  // namespace quarnel::scheduler
