// What the window currently works on: the target platform, the bound simulator or iPhone,
// iPhone Mirroring, and the device-window geometry of that platform. It also answers the two
// questions unattended runs ask before they start: which simulator is meant (claiming and
// booting one when none is), and whether an Android emulator is available (starting one).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/platform/active_target.hpp"
#include "app/platform/target_platform.hpp"

namespace quarnel::platform {

class DeviceClaims;
class EmulatorLifecycleManager;
class PlatformCommandRouter;
class SimulatorDiscoveryService;

// The project settings this service reads and writes; the settings storage of project
// management implements it.
class ProjectSettingsAccess {
 public:
  virtual ~ProjectSettingsAccess() = default;
  // The settings' platform; nothing when the file is missing or does not decode (defaults).
  virtual std::optional<TargetPlatform> activePlatform(const std::filesystem::path& projectFolder) = 0;
  // Saves the settings (defaults when there is no file) with this platform.
  virtual void saveActivePlatform(const std::filesystem::path& projectFolder, TargetPlatform platform) = 0;
};

class PlatformConfigurationService {
 public:
  PlatformConfigurationService(PlatformCommandRouter& router, SimulatorDiscoveryService& simulators,
                               EmulatorLifecycleManager& emulators, DeviceClaims& claims);

  std::function<std::optional<std::filesystem::path>()> currentProjectPathProvider;
  // The simulator UDID of the last successful iOS build, if any.
  std::function<std::optional<std::string>()> lastBuildSimulatorUDID;
  ProjectSettingsAccess* projectSettings = nullptr;

  bool isiPhoneMirroringEnabled = false;
  std::optional<std::string> physicalDeviceUDID;
  std::optional<std::string> physicalDeviceHostname;
  std::string simulatorName = "iPhone";
  std::optional<std::string> activeSimulatorUDID;
  static constexpr double pipelineScaleFactor = 1.6;

  TargetPlatform currentPlatform() const { return currentPlatform_; }
  // A change tells the command router first, then recomputes the geometry; the same value
  // again does nothing.
  void setCurrentPlatform(TargetPlatform platform);
  const PlatformGeometry& currentGeometry() const { return currentGeometry_; }
  void recomputeGeometry();

  void applyActiveTarget(const ActiveTarget& target);
  void loadPlatform(const std::filesystem::path& projectFolder);
  void persistPlatformToProject();

  std::optional<std::string> resolveSimulatorUDID();
  std::optional<std::string> ensureSimulator(bool provision);
  bool ensureAndroidEmulator(bool provision);

 private:
  PlatformCommandRouter& router_;
  SimulatorDiscoveryService& simulators_;
  EmulatorLifecycleManager& emulators_;
  DeviceClaims& claims_;
  TargetPlatform currentPlatform_ = TargetPlatform::iOS;
  PlatformGeometry currentGeometry_;
};

}  // namespace quarnel::platform
