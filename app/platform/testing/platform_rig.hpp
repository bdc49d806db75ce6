// One window's platform services over the stand-in xcrun and a claims registry on a temporary
// folder: the simulator and emulator services, the command router and the configuration that
// joins them. Test support only.
#pragma once

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/platform/delay_configuration.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/temporary_home.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/xcrun/xcrun_standin.hpp"
#include "testing/instances/test_instance.hpp"

namespace quarnel::platform::internal {

struct PlatformRig {
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  // Made before the claims instance starts its bus thread: the stand-in names its tools in the
  // environment, which that thread reads, and a setenv beside a getenv on another thread can crash.
  testing::AndroidStandIn android;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::PacedClock clock;
  ProcessRunner runner;
  DelayConfiguration delays;
  testing::ManualExecutor emulatorsMain;
  SimulatorDiscoveryService simulators{runner, claims, clock, emulatorsMain};
  EmulatorLifecycleManager emulators{runner, claims, clock, emulatorsMain};
  PlatformCommandRouter router{runner, delays, clock};
  PlatformConfigurationService configuration{runner, router, simulators, emulators, claims};

  // Makes the booted simulator SIM-1 ("iPhone 16"), holding `apps`, the router's bound one,
  // with the router's waits passing at once.
  void bindBootedSimulator(const nlohmann::json& apps) {
    clock.pace = std::chrono::milliseconds(0);
    router.setConfiguration(&configuration);
    xcrun.setSimulators({{"devices",
                          {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
                            {{{"udid", "SIM-1"}, {"name", "iPhone 16"}, {"state", "Booted"}, {"apps", apps}}}}}}});
    configuration.activeSimulatorUDID = "SIM-1";
  }
};

}  // namespace quarnel::platform::internal
