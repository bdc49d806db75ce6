// The part of a device's event injector that app-level commands use: going home and stopping
// apps. The full injector interface lives with input injection and extends this one, so the
// platform layer can hand commands to whichever injector the active target installed.
#pragma once

#include <optional>
#include <string>

namespace quarnel::platform {

class AppCommandInjector {
 public:
  virtual ~AppCommandInjector() = default;
  virtual void goHome(bool skipPostDelay) = 0;
  virtual void terminateTargetApp() = 0;
  virtual void terminateApp(const std::optional<std::string>& bundleIdentifier) = 0;
  // True only for the injector that talks to the on-device UI-test agent.
  virtual bool isDeviceAgentInjector() const { return false; }
};

}  // namespace quarnel::platform
