// What the window currently works on: the target platform, the bound simulator or iPhone,
// iPhone Mirroring, and the device-window geometry of that platform. It also answers the two
// questions unattended runs ask before they start: which simulator is meant (claiming and
// booting one when none is), and whether an Android emulator is available (starting one).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/active_target.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/target_platform.hpp"
#include "app/projects/platform_configuration.hpp"
#include "app/projects/project_settings.hpp"

namespace quarnel::automation {
class AutomationCommandCenter;
}

namespace quarnel::platform {

class EmulatorLifecycleManager;
class PlatformCommandRouter;
class ProcessRunner;
class SimulatorDiscoveryService;
struct SimulatorDevice;

// One setting of the configuration: the main loop and the build and provisioning workers set
// it while the engine's thread reads it (the command router's bound simulator and device
// checks), so every read is a copy taken under the setting's own lock. Reads and writes look
// like those of the plain value.
template <class T>
class SharedSetting {
 public:
  SharedSetting() = default;
  SharedSetting(T value) : value_(std::move(value)) {}
  SharedSetting(const SharedSetting& other) : value_(other.get()) {}
  SharedSetting& operator=(const SharedSetting& other) { return *this = other.get(); }
  SharedSetting& operator=(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    return *this;
  }

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  operator T() const { return get(); }

  // The optional settings' tests and value, each from one read.
  explicit operator bool() const
    requires requires(const T& value) { value.has_value(); }
  {
    return get().has_value();
  }
  auto operator*() const
    requires requires(const T& value) { value.has_value(); }
  {
    return *get();
  }
  void reset() { *this = T(); }

  template <class U>
  friend bool operator==(const SharedSetting& setting, const U& other) {
    return setting.get() == other;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The one platform configuration of a window; project management sees it through its own
// PlatformConfiguration interface, whose project-path provider it shares.
class PlatformConfigurationService final : public projects::PlatformConfiguration {
 public:
  PlatformConfigurationService(const ProcessRunner& runner, PlatformCommandRouter& router,
                               SimulatorDiscoveryService& simulators, EmulatorLifecycleManager& emulators,
                               ClaimsRegistry& claims);

  // The simulator UDID of the last successful iOS build, if any.
  std::function<std::optional<std::string>()> lastBuildSimulatorUDID;
  // Where the open project's platform is read from and saved to.
  projects::ProjectSettingsStorage* projectSettings = nullptr;

  // The command center of the window's device preview, installed by the preview when it shows;
  // none, or none answered (the preview is gone): no automation engine is bound. Main loop.
  std::function<automation::AutomationCommandCenter*()> currentCommandCenterProvider;

  // Set on the main loop and by the provisioning workers, read from any thread.
  SharedSetting<bool> isiPhoneMirroringEnabled{false};
  SharedSetting<std::optional<std::string>> physicalDeviceUDID;
  SharedSetting<std::optional<std::string>> physicalDeviceHostname;
  SharedSetting<std::string> simulatorName{"iPhone"};
  SharedSetting<std::optional<std::string>> activeSimulatorUDID;
  static constexpr double pipelineScaleFactor = 1.6;

  // Set on the main loop, read from any thread (the engine's device steps).
  TargetPlatform currentPlatform() const override { return currentPlatform_; }
  // A change tells the command router first, then recomputes the geometry; the same value
  // again does nothing.
  void setCurrentPlatform(TargetPlatform platform);
  const PlatformGeometry& currentGeometry() const { return currentGeometry_; }
  void recomputeGeometry();

  void applyActiveTarget(const ActiveTarget& target);
  // The project's stored platform; one that never chose one opens on the platform this machine
  // can drive.
  void loadPlatform(const std::filesystem::path& projectFolder);
  // Writes the current platform when it differs from what the project would open on.
  void persistPlatformToProject();

  // The picked simulator, else the last build's, else the only booted one of simulatorName,
  // else the only booted one: the list is taken again for the last two.
  std::optional<std::string> resolveSimulatorUDID();
  // The same resolution over `listed`, a list the caller has just taken, without taking it again.
  std::optional<std::string> resolveSimulatorUDID(const std::vector<SimulatorDevice>& listed) const;
  // The first two rules of the resolution: the picked simulator, else the last build's.
  std::optional<std::string> pickedOrBuiltSimulatorUDID() const;
  std::optional<std::string> ensureSimulator(bool provision);
  bool ensureAndroidEmulator(bool provision);

 private:
  // The last two, over the booted simulators of a fresh list.
  std::optional<std::string> bootedSimulatorUDID(const std::vector<SimulatorDevice>& booted) const;

  const ProcessRunner& runner_;
  PlatformCommandRouter& router_;
  SimulatorDiscoveryService& simulators_;
  EmulatorLifecycleManager& emulators_;
  ClaimsRegistry& claims_;
  std::atomic<TargetPlatform> currentPlatform_{TargetPlatform::iOS};
  PlatformGeometry currentGeometry_;
};

}  // namespace quarnel::platform
