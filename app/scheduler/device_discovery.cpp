/*
 * Lists the devices of one platform and lets the schedule editor do so without blocking. A load
 * goes from discover to the worker queue, which runs discoverDevices, and the list returns in a
 * task posted to the main executor. A lifetime watch travels with both tasks and decides at the
 * last moment whether the callback runs.
 */
#include "app/scheduler/device_discovery.hpp"

#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "base/serial_queue.hpp"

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
  // The adb listing is published before any names are read; the other way round, the running set
  // would predate it.
  emulators.publishAVDs(platform::ADBLocator::listDevices(sources.processRunner));
  emulators.refreshClaimHolders();
  auto running = emulators.runningAVDNames();
  for (const auto& name : emulators.availableAVDNames()) devices.push_back({name, name, std::nullopt, running.contains(name)});
  return devices;
}

DeviceDiscovery::DeviceDiscovery(DeviceSources sources, base::Executor& mainExecutor)
    : sources_(sources), main_(mainExecutor), worker_(std::make_unique<base::SerialQueue>("schedule devices")) {}

DeviceDiscovery::~DeviceDiscovery() {
  // Ended before the wait below, so a list posted during that wait already finds the lifetime
  // over.
  lifetime_.end();
  worker_.reset();
}

void DeviceDiscovery::discover(core::TargetPlatform platform,
                               std::function<void(std::vector<DiscoveredDevice>)> done) {
  worker_->post([this, platform, done = std::move(done), alive = lifetime_.watch()]() mutable {
    // The worker ends before the sources it reads: the destructor waits for this task.
    auto devices = discoverDevices(platform, sources_);
    main_.post([alive, done = std::move(done), devices = std::move(devices)]() mutable {
      if (alive) done(std::move(devices));
    });
  });
}

}  // namespace quarnel::scheduler
