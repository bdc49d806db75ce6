// The device lists and claim holders that the project settings sheet shows, served by this
// layer's simulator service, emulator manager and Android tool locator.
#pragma once

#include "app/projects/project_settings_view_model.hpp"

namespace quarnel::platform {

class EmulatorLifecycleManager;
class ProcessRunner;
class SimulatorDiscoveryService;

class ProjectSettingsDevices {
 public:
  // The simulators are converted to the settings model's type as they pass; the claim holders
  // and AVD names pass as they are. The runner and both services must outlive every model made
  // with the result.
  static projects::ProjectSettingsDeviceServices over(const ProcessRunner& runner, SimulatorDiscoveryService& simulators,
                                                      EmulatorLifecycleManager& emulators);
};

}  // namespace quarnel::platform
