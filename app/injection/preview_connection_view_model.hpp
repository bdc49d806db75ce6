// The one road by which the application finds or boots a device and binds it as the engine's
// active target: the device preview's platform picker and quick-connect panel, scheduled and
// triggered runs, agent run preflights and agent explorations all connect through it, so they
// take the same device the same way and the connection phase the window shows follows every
// one of them.
//
// Threads: the model lives on the main executor, as do its observables and every answer. The
// blocking half of finding a device (listing AVDs, booting a simulator or an emulator, waiting
// for Android to boot) runs on the device queue the composition root hands it, so a two-minute
// boot leaves the window serving; binding goes through the coordinator's asynchronous
// activation, whose device work runs off the main executor and whose changes of the frame
// stream and the injector happen on it. Work on the device queue touches the services only,
// never the model, which may end on the main executor meanwhile; its answers come back by a
// post there. The device services publish on the main executor, and their holders, list and
// error reach this model's mirrors by a post there.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "app/agent_device/physical_device_service.hpp"
#include "app/injection/active_target_coordination.hpp"
#include "app/injection/active_target_host.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/target_platform.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::platform {
class EmulatorLifecycleManager;
class PlatformConfigurationService;
class ProcessRunner;
namespace direct_stream {
class ScreenCaptureService;
}
}  // namespace quarnel::platform

namespace quarnel::injection {

// What the preview shows of the connection: nothing, a target coming up, or how it ended.
struct ConnectionPhase {
  enum class Kind { disconnected, booting, scanning, connecting, connected, failed };
  Kind kind = Kind::disconnected;
  std::string message;  // failed only: the text shown to the user, unchanged

  static ConnectionPhase failed(std::string message) { return {Kind::failed, std::move(message)}; }
  bool isBusy() const { return kind == Kind::booting || kind == Kind::scanning || kind == Kind::connecting; }
  bool isFailed() const { return kind == Kind::failed; }
  bool operator==(const ConnectionPhase&) const = default;
};

class PreviewConnectionViewModel {
 public:
  using Target = platform::ActiveTarget;
  // The device that a run pins, by its key (a simulator's UDID or an AVD name) and name.
  struct Pin {
    std::string key;
    std::string name;
  };
  using Failure = std::optional<std::string>;

  struct Dependencies {
    base::Executor& main;
    // Runs blocking device work off the main executor; drops it once the engine has stopped.
    std::function<void(std::function<void()>)> onDeviceQueue;
    const platform::ProcessRunner& runner;
    platform::PlatformConfigurationService& configuration;
    platform::SimulatorDiscoveryService& simulators;
    platform::EmulatorLifecycleManager& emulators;
    agent_device::PhysicalDeviceService& devices;
    platform::direct_stream::ScreenCaptureService& capture;
    TargetClaimBroking& claims;
    // This instance's id: its own claims count as free.
    base::Uuid instanceId;
    // The engine's coordinator, made on first use; none: connecting fails as an internal error.
    std::function<ActiveTargetCoordination*()> coordinator;
    // The command center's device agent (made on the first iOS activation; none before it),
    // which a disconnect stops. Required.
    std::function<std::shared_ptr<agent_device::AgentLifecycleService>()> agentLifecycle;
    // The live device preview, or none when no preview is shown.
    std::function<DevicePreview*()> preview = [] { return static_cast<DevicePreview*>(nullptr); };
    // Told on the main executor each time a target has been bound through this model.
    std::function<void(const Target&)> targetBound = [](const Target&) {};
    // Told on the main executor of each switch between simulator and physical device, so the
    // engine injects into the one the preview shows.
    std::function<void(bool)> mirroringChanged = [](bool) {};
  };

  explicit PreviewConnectionViewModel(Dependencies dependencies);
  ~PreviewConnectionViewModel();
  PreviewConnectionViewModel(const PreviewConnectionViewModel&) = delete;
  PreviewConnectionViewModel& operator=(const PreviewConnectionViewModel&) = delete;

  // Asks the running authoring session, if any, to stop before the device under it changes;
  // installed by whoever runs authoring sessions (main executor).
  std::function<void()> stopAuthoringSession = [] {};

  // --- Published state (main executor) ----------------------------------------------------
  base::Observable<platform::TargetPlatform> selectedPlatform;
  // True: the iOS platform shows a physical device instead of a simulator.
  base::Observable<bool> isiPhoneMirroringEnabled{false};
  base::Observable<ConnectionPhase> connectionPhase;
  base::Observable<std::optional<std::string>> selectedSimulatorUDID;
  base::Observable<std::optional<std::string>> selectedDeviceUDID;
  base::Observable<std::optional<std::string>> selectedAVDName;
  base::Observable<std::set<std::string>> runningAVDNames;
  base::Observable<std::map<std::string, platform::ClaimHolderInfo>> simulatorHolders;
  base::Observable<std::map<std::string, platform::ClaimHolderInfo>> emulatorHolders;
  base::Observable<std::map<std::string, platform::ClaimHolderInfo>> deviceHolders;
  // The device service's list and error as the panel reads them, one turn of the main
  // executor after the service shows them.
  base::Observable<std::vector<agent_device::PhysicalDevice>> discoveredDevices;
  base::Observable<std::optional<std::string>> deviceError;

  // --- The road: find or boot, then bind ----------------------------------------------------
  // Switches the configuration to `platform` and finds a device for it: the pinned one
  // (booting a pinned AVD when no emulator runs), else the one the configuration means, else
  // one booted for the purpose. `done(ready)` on the main executor.
  void findOrBoot(platform::TargetPlatform platform, const std::optional<Pin>& pin, std::function<void(bool)> done);
  // Binds the device found: `explicitTarget`, else the configured simulator on iOS, else the
  // coordinator's default target; `claimTimeout` seconds to wait for another instance to let
  // go. `done(failure)` on the main executor, none when bound (or nothing could be told).
  // `beforeFailure` runs when the activation throws, before the failed phase is published.
  // `builtDeviceName`, after a run's build, names the configured simulator in place of the
  // simulator list's name for it.
  void bind(platform::TargetPlatform platform, std::optional<Target> explicitTarget, double claimTimeout,
            std::function<void(Failure)> done, std::function<void()> beforeFailure = {},
            std::optional<std::string> builtDeviceName = std::nullopt);
  // Both halves, as an agent's run preflight and exploration connect; the phase follows.
  void connect(platform::TargetPlatform platform, const std::optional<Pin>& pin, std::function<void(Failure)> done);

  // Whether the shown preview has a live connection (its frames or a device's settle); none when
  // no preview is shown.
  std::optional<bool> previewConnected() const;

  // --- The preview's own connects -----------------------------------------------------------
  void connectSimulator(const platform::SimulatorDevice& simulator, std::function<void()> done = {});
  // The AVD of selectedAVDName.
  void connectEmulator(std::function<void()> done = {});
  // Points the configuration at the device and drops the simulator's stream; no claim is taken
  // here (the device agent claims the device as it starts).
  void connectPhysicalDevice(const agent_device::PhysicalDevice& device, std::function<void()> done = {});
  // Switches the iOS platform between simulator and physical device.
  void setMirroringEnabled(bool enabled);
  // Pairs the device (claiming it first) off the main executor, then lists the devices again.
  void pairDevice(const std::string& udid, std::function<void()> done = {});
  // Lists the simulators again off the main executor; the selection is left as it is.
  void refreshSimulators(std::function<void()> done = {});
  // Lists the physical devices again off the main executor.
  void refreshPhysicalDevices(std::function<void()> done = {});
  // Lists the AVDs, their claims and the running emulators again off the main executor; the
  // selection is left as it is, none included.
  void refreshEmulators(std::function<void()> done = {});
  void disconnect();
  // Every call tears the connection down and refreshes the lists, also for the same platform.
  void selectPlatform(platform::TargetPlatform platform);
  // The picker takes the window's configured platform when it differs from the selected one
  // (and so tears the connection down as a choice would); the preview calls it as its picker
  // appears.
  void syncSelectedPlatform();
  // The editor's project folder (none when closed). A new folder syncs the picker once the
  // project's own platform has been read, which its opening does after announcing it.
  void projectShown(const std::optional<std::filesystem::path>& folder);
  // The lists of the selected platform, with a default selection when none is made.
  void refreshDeviceLists(std::function<void()> done = {});
  void releaseHeldClaims();

  // --- Display queries ------------------------------------------------------------------------
  // The holder of `key` in another instance; none when free or held by this instance.
  std::optional<platform::ClaimHolderInfo> claimHolder(
      const std::string& key, const std::map<std::string, platform::ClaimHolderInfo>& holders) const;
  std::optional<std::string> inUseLabel(const std::string& key,
                                        const std::map<std::string, platform::ClaimHolderInfo>& holders) const;
  std::optional<platform::SimulatorDevice> selectedSimulator() const;
  bool isSimulatorInUse(const platform::SimulatorDevice& simulator) const;
  bool canConnectSimulatorDirectly(const platform::SimulatorDevice& simulator) const;
  std::string simulatorStatusText(const platform::SimulatorDevice& simulator) const;
  std::string simulatorActionLabel(const platform::SimulatorDevice& simulator) const;
  bool isDeviceInUse(const std::string& udid) const;
  std::optional<std::string> deviceInUseText(const std::string& udid) const;
  bool isEmulatorInUse(const std::string& avdName) const;
  std::string emulatorStatusText(const std::string& avdName) const;
  std::string emulatorActionLabel() const;

  // The failure text of an activation: a not-ready reason as it is, the actual side of an
  // injector mismatch, else "Could not connect to <name>: <description>".
  static std::string connectionErrorMessage(const std::exception& error, const std::string& targetName);
  // The reason a run could not take its device, as runs report it.
  static std::string activationFailureText(const std::exception& error);

 private:
  void stopSessionIfConnected();
  void releaseDeviceClaim();
  void finishConnect(std::optional<Target> target, const std::string& failureName, std::function<void()> done);
  // Runs `work` on the main executor while the model lives.
  void post(std::function<void()> work);
  // The same, for work on the device queue to hand its answer back by: it holds the executor
  // and a watch, not the model, which may end on the main executor while the device work runs.
  using BackOnMain = std::function<void(std::function<void()>)>;
  BackOnMain backOnMain() const;

  Dependencies deps_;
  std::optional<std::filesystem::path> projectFolder_;
  base::Lifetime lifetime_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::injection
