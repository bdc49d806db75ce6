// The device services the project settings see in one instance: this layer's simulator service
// and emulator manager over the stand-in xcrun and emulator tools, with a second instance's
// claims beside them. Test support only.
#pragma once

#include <memory>

#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/project_settings_devices.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "base/clock.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::platform::internal {

struct SettingsDeviceRig {
  // `environment`: what a case names beyond the stand-ins', before the claims instances start
  // their bus threads, which read the environment (a setenv beside a getenv can crash).
  explicit SettingsDeviceRig(testing::EnvironmentEntries environment = {}) : caseEntries_(std::move(environment)) {}

  // The real services, as the settings model reaches them.
  projects::ProjectSettingsDeviceServices deviceServices() {
    return ProjectSettingsDevices::over(runner, simulators, emulators);
  }

  testing::EnvironmentEntries caseEntries_;
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  testing::AndroidStandIn android;
  testing::ScopedEnvironments forTheCase{caseEntries_};
  base::ManualClock clock;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Quarnel #1"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::TestInstance otherClaimsInstance{home.root() / "Quarnel", claimsClock, "Quarnel #2"};
  instances::ClaimsRegistry& otherClaims = otherClaimsInstance.registry;
  ProcessRunner runner;
  testing::ManualExecutor emulatorsMain;
  SimulatorDiscoveryService simulators{runner, claims, clock, emulatorsMain};
  EmulatorLifecycleManager emulators{runner, claims, clock, emulatorsMain};
};

}  // namespace quarnel::platform::internal
