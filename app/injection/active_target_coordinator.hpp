// Binds at most one target to a window: claims it against every other window and instance
// before the previous target is torn down, installs its injector, binds its frame stream,
// checks before each step that the installed injector still belongs to the bound target and
// is usable, and drops and re-binds the target around system sleep.
// Confined to the main executor; operations block it while devices work, and every wait goes
// through the injected clock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/injection/active_target_coordination.hpp"
#include "app/injection/active_target_host.hpp"
#include "app/injection/event_injector.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/direct_stream/wake_recovery.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/target_platform.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"

namespace quarnel::platform {
class EmulatorLifecycleManager;
class PlatformCommandRouter;
class ProcessRunner;
struct DelayConfiguration;
}  // namespace quarnel::platform

namespace quarnel::injection {

// What the platform configuration and the device services say about the targets in reach.
struct DefaultTargetInputs {
  struct Simulator {
    std::string udid;
    std::string name;
  };
  platform::TargetPlatform platform = platform::TargetPlatform::iOS;
  bool isiPhoneMirroringEnabled = false;
  std::optional<std::string> physicalDeviceUDID;
  std::optional<std::string> activeSimulatorUDID;
  std::string simulatorName;
  std::vector<Simulator> bootedSimulators;
  std::vector<Simulator> availableSimulators;
  std::set<std::string> runningAVDNames;
};

// The only running emulator on Android; the mirrored iPhone; else the bound or first booted
// simulator. Absent when none can be told.
std::optional<platform::ActiveTarget> defaultActiveTarget(const DefaultTargetInputs& inputs);

// The injector identity a target's injector must carry.
InjectorIdentity expectedIdentity(const platform::ActiveTarget& target);

// True when this instance holds a test-run claim.
bool isTestRunActiveHere(platform::ClaimsRegistry& claims);

class ActiveTargetCoordinator final : public ActiveTargetCoordination,
                                      public platform::direct_stream::WakeRecoveryTarget {
 public:
  using Target = platform::ActiveTarget;
  using FrameSourceMaker =
      std::function<platform::direct_stream::DeviceFrameSourceRef(const std::string& device, int framesPerSecond)>;

  static constexpr int streamFramesPerSecond = 25;
  static constexpr base::Clock::Duration previewWait = std::chrono::seconds(10);
  static constexpr base::Clock::Duration previewPoll = std::chrono::milliseconds(200);
  static constexpr base::Clock::Duration agentConnectionWait = std::chrono::seconds(8);
  static constexpr base::Clock::Duration agentConnectionPoll = std::chrono::milliseconds(150);
  static constexpr int wakeAttempts = 4;
  static constexpr base::Clock::Duration wakeAttemptPause = std::chrono::seconds(3);

  struct Dependencies {
    TargetClaimBroking& claims;
    ActiveTargetCommandCenter& com;
    platform::direct_stream::ScreenCaptureService& capture;
    platform::PlatformCommandRouter& router;
    // What the adb injector runs its tools with and how long it waits after app commands.
    const platform::ProcessRunner& runner;
    const platform::DelayConfiguration& delays;
    platform::EmulatorLifecycleManager& emulators;
    base::Executor& mainExecutor;
    base::Clock& clock;
    // Records a newly bound target in the platform configuration.
    std::function<void(const Target&)> applyActiveTarget;
    // The idb source of a simulator's UDID and the scrcpy source of an emulator's adb serial.
    FrameSourceMaker makeSimulatorFrameSource;
    FrameSourceMaker makeEmulatorFrameSource;
    // A fresh device-agent service, made on the first iOS activation.
    std::function<std::shared_ptr<agent_device::AgentLifecycleService>()> makeAgentLifecycleService;
    // The live device preview, or nothing when no preview exists.
    std::function<DevicePreview*()> preview;
    // Keeps a frame taken through the device's own tool while its stream starves (the capture
    // session's gap frame).
    std::function<void(const ScreenImage&)> bufferFamineGapFrame;
    // True while this instance holds a test-run claim.
    std::function<bool()> isTestRunActiveHere;
    std::function<DefaultTargetInputs()> defaultTargetInputs;
    // One pause of the preview wait. The activation blocks the main loop, and the preview
    // learns of a connected stream from the capture service on that loop, so the composition
    // root passes a pause that runs the loop's pending work meanwhile (a nested event loop).
    // Absent: a sleep on the clock.
    std::function<void(base::Clock::Duration)> pauseForPreview;
    // True when the bound target's screen reaches the window as polled screencaps, because no
    // direct stream can be started for it (an emulator without a stream server file to push).
    // Asked on the main executor once the target is recorded. Absent: never.
    std::function<bool(const Target&)> pollsScreencaps;
  };

  explicit ActiveTargetCoordinator(Dependencies dependencies);
  ~ActiveTargetCoordinator() override;

  // Installs the target's injector into the command center; fails with AutomationError when
  // the target's injection channel does not come up. Empty: the default installer.
  std::function<void(const Target&)> installInjector;

  std::optional<Target> current() const override { return current_; }
  bool isActivating() const override { return isActivating_; }
  bool hasCurrentTarget() const override { return current_.has_value(); }
  std::optional<Target> defaultTarget() override;
  // A refused claim leaves the previous target bound; any failure after the claim (the
  // installer's or a neighbour's) leaves nothing bound and neither target claimed. Either way
  // the next activation may run.
  void activate(const Target& target, double claimTimeout) override;
  void deactivate() override;

  // Fails with AutomationError when `injector` is not the bound target's, the claim is gone,
  // the injector is not ready, or the target has no frames: neither a frame stream bound to it
  // nor polled screencaps.
  // `probeReachability` also asks an adb injector whether the device still answers.
  void validateActiveInjector(EventInjector& injector, bool probeReachability) override;

  // Drops the target for reconnection; the teardown and the claim's release run in a posted
  // task, or in the next activate or deactivate, whichever comes first.
  void reestablish() override;
  // Binds the default target again after a drop: up to four attempts, three seconds apart.
  // Never fails; ends with onReconnectingChanged(false) unless an activation runs.
  void resumeAfterWake();
  void resumeAfterWake(std::function<void()> done) override;

  // The default installer.
  void installDefaultInjector(const Target& target);

 private:
  void installADBInjector(const Target& target);
  void installAgentInjector(const Target& target);
  void install(const std::shared_ptr<EventInjector>& injector);
  void tearDownInjection();
  void bindFrameStream(const Target& target);
  void waitForPreview();
  bool isStreamBoundTo(const Target& target) const;
  bool hasFramesFor(const Target& target) const;
  std::optional<std::string> emulatorSerial(const std::string& avdName);
  void assertRealInjector(EventInjector& injector, const std::string& label, bool probeReachability);
  void endReconnecting();
  void releaseDroppedTarget();

  Dependencies dependencies_;
  std::optional<Target> current_;
  bool isActivating_ = false;
  // Set while the bound target's frames are polled screencaps rather than a stream. Read by the
  // checks before each step, which run off the main executor.
  std::atomic<bool> screencapsPolled_ = false;
  // The target dropped by reestablish whose teardown and claim release are still to run
  // (holding nothing when no target was bound), and which drop the posted task is for.
  std::optional<std::optional<Target>> droppedTarget_;
  int dropGeneration_ = 0;
  // Lets posted tasks and agent-state handlers notice that the coordinator is gone.
  base::Lifetime lifetime_;
  base::CancellationToken waits_;
};

}  // namespace quarnel::injection
