// The model behind the project settings sheet: one project's settings record, written to its
// settings file at every edit, the bundle identifier and application id read from the app's
// project files when a folder is picked, and the simulators and virtual devices the device
// services know with who holds each. It reloads the record when another instance saves the
// file and when the application becomes active. Lives on the main executor.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/projects/project_settings.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::projects {

// A simulator as the settings sheet lists it.
struct SettingsSimulator {
  std::string udid;
  std::string name;
  std::string runtime;  // "iOS 18.2"
  bool operator==(const SettingsSimulator&) const = default;
};

// Simulator UDID or AVD name to the claim's holder, as the claims registry reports it; the
// sheet shows the holder's label ("Quarnel #1234").
using SettingsDeviceHolders = std::map<std::string, instances::ClaimHolderInfo>;

// One published property of a device service: its value now, and a subscription that hears
// every later change (not the current value).
template <class T>
struct PublishedDeviceValue {
  std::function<T()> current;
  std::function<base::Subscription(std::function<void(const T&)>)> observe;
};

// What the settings model needs of the device layer. The device services sit above this
// library, so the composition root hands them in through `over`; a part left unset reads as
// an empty list, a refresh that does nothing or tools that are missing.
struct ProjectSettingsDeviceServices {
  PublishedDeviceValue<std::vector<SettingsSimulator>> simulators;
  PublishedDeviceValue<SettingsDeviceHolders> simulatorHolders;
  PublishedDeviceValue<std::vector<std::string>> avds;
  PublishedDeviceValue<SettingsDeviceHolders> emulatorHolders;
  // Lists the simulators and, when the listing works, re-reads their claim holders. Blocks
  // while the tool runs, so the model calls it, listAVDs and publishAVDs on a worker of its
  // own, never on the main executor; the services take calls from any thread.
  std::function<void()> refreshSimulators;
  // The AVD names the emulator tool lists, in its order; empty when it is missing or fails.
  std::function<std::vector<std::string>()> listAVDs;
  // Makes `names` the emulator manager's AVD list and re-reads its claim holders.
  std::function<void(const std::vector<std::string>& names)> publishAVDs;
  // Both the adb and the emulator tool are found.
  std::function<bool()> androidToolsFound;

  // The device layer fills these in (platform::ProjectSettingsDevices), later in the build
  // order; the composition root hands them to the settings model.
};

struct ProjectSettingsViewModelServices {
  base::Executor* mainExecutor = nullptr;           // required
  const ProjectSettingsStorage* storage = nullptr;  // required
  instances::CrossProcessBus* bus = nullptr;        // required: other instances' saves reload the record
  ProjectSettingsDeviceServices devices;
  // Installs the application-activation observer, called on the main executor at every
  // activation; the subscription removes it. Required: every activation reloads the settings.
  std::function<base::Subscription(std::function<void()>)> observeDidBecomeActive;
};

class ProjectSettingsViewModel : public std::enable_shared_from_this<ProjectSettingsViewModel> {
 public:
  // Mirrors the device lists (their present values arrive on the next turn of the main
  // executor), subscribes to the bus's project events and observes the application's
  // activation.
  static std::shared_ptr<ProjectSettingsViewModel> create(ProjectSettingsViewModelServices services);
  ~ProjectSettingsViewModel();
  ProjectSettingsViewModel(const ProjectSettingsViewModel&) = delete;
  ProjectSettingsViewModel& operator=(const ProjectSettingsViewModel&) = delete;

  // Published state.
  base::Observable<ProjectSettings> settings{ProjectSettings::defaultSettings()};
  base::Observable<bool> isSaving{false};
  base::Observable<bool> isDetectingBundleId{false};
  base::Observable<bool> isDetectingApplicationId{false};
  // Both loading flags rise and fall together, around one refresh of both lists.
  base::Observable<bool> isLoadingSimulators{false};
  base::Observable<std::vector<SettingsSimulator>> availableSimulators;
  base::Observable<SettingsDeviceHolders> simulatorHolders;
  base::Observable<bool> isLoadingAvds{false};
  base::Observable<std::vector<std::string>> availableAvds;
  base::Observable<SettingsDeviceHolders> emulatorHolders;

  const std::optional<std::filesystem::path>& currentProjectPath() const { return currentProjectPath_; }

  // Binds the model to a project folder (or to none: the default record, nothing refreshed)
  // and reads its settings; with a folder, a device refresh follows on the main executor.
  // Never writes the file and never starts a detection.
  void load(const std::optional<std::filesystem::path>& projectPath);
  // Changes the record in memory only; the sheet calls save() after each edit.
  void edit(const std::function<void(ProjectSettings&)>& change);
  // Writes the whole record to the current project's settings file, every call; does nothing
  // before a load. Failures are the storage's and are silent.
  void save();
  // Stores and saves the path, then reads the bundle identifier from the Xcode project found
  // there unless a detection already runs or the path is empty.
  void setXcodeProjectPath(const std::optional<std::string>& path);
  // The same for the Android project and its application id.
  void setAndroidProjectPath(const std::optional<std::string>& path);
  // Raises both loading flags, refreshes the simulators, then the AVDs and their holders, on
  // the model's device worker while the main executor stays free, and lowers the flags back on
  // the main executor. The refresh holds the model until it ends.
  void refreshDevices();

  // From any thread: a saved "settings.json" of some project reloads the record on the main
  // executor when it is the current project's. Other events are ignored.
  void handleRemoteSavedFile(const instances::CrossProcessBusEvent& event);
  void reloadIfCurrentProject(const std::string& projectId);
  // On the main executor whenever the application becomes active: re-reads the record on the
  // next turn.
  void handleDidBecomeActive();

  // The detections' file rules, apart from the model.
  // The first ".xcodeproj" entry of `folder` in listing order, else the first found one level
  // down (folder by folder, in listing order); never deeper.
  static std::optional<std::filesystem::path> findXcodeProject(const std::filesystem::path& folder);
  // The first literal PRODUCT_BUNDLE_IDENTIFIER value of a project file's text: uncommented,
  // no build-setting reference, not empty.
  static std::optional<std::string> bundleIdentifierInProjectFile(std::string_view pbxproj);
  // "app/build.gradle.kts" when anything exists there, else "app/build.gradle" likewise.
  static std::optional<std::filesystem::path> gradleBuildFile(const std::filesystem::path& folder);
  // The double-quoted text of the first line that mentions applicationId (may be empty).
  static std::optional<std::string> applicationIdInGradleText(std::string_view gradle);

 private:
  explicit ProjectSettingsViewModel(ProjectSettingsViewModelServices services);
  void start();
  static void postReloadForSavedSettings(std::weak_ptr<ProjectSettingsViewModel> weak, base::Executor& main,
                                         const instances::CrossProcessBusEvent& event);
  template <class T>
  void mirror(const PublishedDeviceValue<T>& source, base::Observable<T> ProjectSettingsViewModel::*target);
  void runDetection(const std::string& path, base::Observable<bool>& flag,
                    void (ProjectSettingsViewModel::*operation)(const std::string&));
  void detectBundleIdentifier(const std::string& projectPath);
  void applyBundleIdentifier(const std::filesystem::path& xcodeProject);
  void detectApplicationId(const std::string& projectPath);
  void applyApplicationId(std::string_view gradleText);
  ProjectSettings readCurrentSettings() const;

  ProjectSettingsViewModelServices services_;
  std::optional<std::filesystem::path> currentProjectPath_;
  std::vector<base::Subscription> cancellables_;
  instances::CrossProcessBusTokenRef projectSavedFileBusToken_;
  base::Subscription didBecomeActiveObserver_;
  // The device tools run here, one refresh after another; the lists reach the model through its
  // mirrors, which post to the main executor.
  std::unique_ptr<base::SerialQueue> deviceWorker_;
};

}  // namespace quarnel::projects
