// The device services the project settings see in one instance, over the stand-in xcrun and
// emulator tools, with a second instance's claims beside them. Test support only.
#pragma once

#include <memory>

#include "app/platform/adb_locator.hpp"
#include "app/platform/device_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/projects/project_settings_view_model.hpp"
#include "base/clock.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::projects::internal {

struct SettingsDeviceRig {
  // The real services, as the settings model reaches them.
  ProjectSettingsDeviceServices deviceServices() {
    return ProjectSettingsDeviceServices::over(simulators, emulators, platform::ADBLocator{});
  }

  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  testing::AndroidStandIn android;
  base::ManualClock clock;
  std::shared_ptr<platform::InProcessClaimTable> table = std::make_shared<platform::InProcessClaimTable>();
  platform::InProcessDeviceClaims claims{table, "instance-a", "Quarnel #1"};
  platform::InProcessDeviceClaims otherClaims{table, "instance-b", "Quarnel #2"};
  platform::SimulatorDiscoveryService simulators{claims, clock};
  platform::EmulatorLifecycleManager emulators{claims, clock};
};

}  // namespace quarnel::projects::internal
