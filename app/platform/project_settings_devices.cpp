/*
 * Wraps the observables of the simulator and emulator services, and a few calls on them, in
 * closures through which the project settings model reads, watches and refreshes device data. A
 * published value pairs a function for the present value with one that subscribes, and both run
 * the same conversion. The closures refer to the services and the runner and copy neither.
 */
#include "app/platform/project_settings_devices.hpp"

#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"

namespace quarnel::platform {

using projects::PublishedDeviceValue;
using projects::SettingsSimulator;

namespace {

std::vector<SettingsSimulator> simulatorList(const std::vector<SimulatorDevice>& devices) {
  std::vector<SettingsSimulator> list;
  for (const auto& device : devices) list.push_back({device.udid, device.name, device.runtime});
  return list;
}

// T is whatever `convert` returns, so passing `same` publishes the raw type itself. Both closures
// capture the observable by reference, which is why it has to outlive the returned value.
template <class Raw, class Convert>
auto published(base::Observable<Raw>& observable, Convert convert) {
  using T = decltype(convert(observable.value()));
  PublishedDeviceValue<T> value;
  value.current = [&observable, convert] { return convert(observable.value()); };
  // The conversion runs again for each notification, and the subscription is returned for the
  // caller to hold.
  value.observe = [&observable, convert](std::function<void(const T&)> changed) {
    return observable.subscribe([convert, changed = std::move(changed)](const Raw& raw) { changed(convert(raw)); });
  };
  return value;
}

}  // namespace

projects::ProjectSettingsDeviceServices ProjectSettingsDevices::over(const ProcessRunner& runner,
                                                                     SimulatorDiscoveryService& simulators,
                                                                     EmulatorLifecycleManager& emulators) {
  // The claim holders and AVD names are the settings model's types already.
  auto same = [](const auto& value) { return value; };

  projects::ProjectSettingsDeviceServices services;
  services.simulators = published(simulators.availableSimulators, simulatorList);
  services.simulatorHolders = published(simulators.simulatorHolders, same);
  services.avds = published(emulators.availableAVDs, same);
  services.emulatorHolders = published(emulators.emulatorHolders, same);
  services.refreshSimulators = [&simulators] { simulators.refresh(); };
  // Listing and publishing are separate calls: this one hands back the names and leaves the
  // emulator manager alone, while publishAVDs changes what the manager shows.
  services.listAVDs = [&runner] { return ADBLocator::listAVDs(runner); };
  services.publishAVDs = [&emulators](const std::vector<std::string>& names) {
    emulators.publishAVDs(names);
    emulators.refreshClaimHolders();
  };
  // Both tools are required, so adb without the emulator counts as not found. The paths are asked
  // for at each call and no answer is kept here.
  services.androidToolsFound = [] { return ADBLocator::adbPath().has_value() && ADBLocator::emulatorPath().has_value(); };
  return services;
}

}  // namespace quarnel::platform
