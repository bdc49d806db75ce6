// Binds at most one target to a window: claims it against every other window and instance
// before the previous target is torn down, installs its injector, binds its frame stream,
// checks before each step that the installed injector still belongs to the bound target and
// is usable, and drops and re-binds the target around system sleep.
// Confined to the main executor, but for the checks before each step, which read the bound
// target from the engine's thread. activate and deactivate block their caller while devices
// work; their asynchronous forms, and the re-activation after a wake, run that work on a worker
// of their own and hop to the main executor for each change of the window's state. Every wait
// goes through the injected clock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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
#include "base/main_loop_hop.hpp"
#include "base/serial_queue.hpp"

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
    // With an emulator's adb serial when the activation looked it up off the main executor
    // (else nothing: the callee looks for it itself).
    std::function<void(const Target&, const std::optional<std::string>& emulatorSerial)> applyActiveTarget;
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
    // What the platform configuration says (main executor), then what the device tools list
    // into it: the booted and available simulators and the running AVDs (any thread; absent
    // when the first answer already holds them).
    std::function<DefaultTargetInputs()> defaultTargetInputs;
    std::function<void(DefaultTargetInputs&)> defaultTargetDevices;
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

  std::optional<Target> current() const override { return currentSnapshot(); }
  bool isActivating() const override { return isActivating_; }
  bool hasCurrentTarget() const override { return currentSnapshot().has_value(); }
  std::optional<Target> defaultTarget() override;
  void defaultTargetAsync(std::function<void(std::optional<Target>)> done) override;
  // A refused claim leaves the previous target bound; any failure after the claim (the
  // installer's or a neighbour's) leaves nothing bound and neither target claimed. Either way
  // the next activation may run.
  void activate(const Target& target, double claimTimeout) override;
  void deactivate() override;
  // The activation's checks and its end run on the main executor, the rest on the worker. A
  // deactivate asked for meanwhile is done once the activation has ended, which then fails.
  void activateAsync(const Target& target, double claimTimeout, std::function<void(std::exception_ptr)> done) override;
  void deactivateAsync(std::function<void()> done) override;

  // Fails with AutomationError when `injector` is not the bound target's, the claim is gone,
  // the injector is not ready, or the target has no frames: neither a frame stream bound to it
  // nor polled screencaps.
  // `probeReachability` also asks an adb injector whether the device still answers.
  void validateActiveInjector(EventInjector& injector, bool probeReachability) override;

  // Drops the target for reconnection; the teardown and the claim's release run in a posted
  // task, the agent's stop on the worker, or in the next activate or deactivate, whichever comes
  // first. `done` comes on the main executor once that teardown has ended. Nothing but `done`
  // while an activation runs off the main executor.
  void reestablish(std::function<void()> done) override;
  // Binds the default target again after a drop: up to four attempts, three seconds apart,
  // each an asynchronous activation, so the main loop turns meanwhile; `done` comes on it once
  // the attempts have ended. Never fails; ends with onReconnectingChanged(false) unless an
  // activation runs.
  void resumeAfterWake(std::function<void()> done) override;

  // The default installer.
  void installDefaultInjector(const Target& target) { installDefaultInjector(target, On::main); }

 private:
  // Whether a step runs on the main executor itself or on the activation worker, where each of
  // its changes of the window's state hops to the main executor.
  enum class On { main, worker };

  // The refusals; false when the target is already bound. Main executor.
  bool beginActivation(const Target& target);
  // Everything after the refusals up to the target recorded, or the failure's clean-up.
  void bindTarget(const Target& target, double claimTimeout, const std::optional<Target>& previous, On on);
  // Runs `work` on the main executor and waits for it; its failure is rethrown here. From the
  // worker only; fails once the coordinator is ending.
  void onMain(On on, const std::function<void()>& work);
  void installDefaultInjector(const Target& target, On on);
  void installADBInjector(const Target& target, On on);
  void installAgentInjector(const Target& target, On on);
  void install(const std::shared_ptr<EventInjector>& injector);
  // A teardown whose agent stops on the worker; see the .cpp.
  struct PendingTeardown;
  // What a teardown takes over from an earlier one that had not ended: the claims it was to
  // give back and the answers it owed, to be settled once this teardown has ended.
  struct Handover {
    std::vector<Target> claims;
    std::vector<std::function<void()>> done;
  };
  // What a teardown does before the agent's stop: the command center's reset and the preview's
  // polling cancelled (main executor), and the take-over of the pending teardown. Returns the
  // taken-over teardown when its agent is still stopping on the worker.
  std::shared_ptr<PendingTeardown> beginTeardown(Handover& earlier);
  // The agent to stop: the command center's, when it runs and is connected (main executor).
  std::shared_ptr<agent_device::AgentLifecycleService> agentToStop();
  // What a teardown does once the agent has stopped: the adb injector and the stream unbound,
  // the router's caches cleared, the no-op injector installed (main executor).
  void unbindInjection();
  // The teardown in the order of its steps, the agent's stop waited for: on the worker where
  // there is one, else blocking the main executor. Fills `earlier` with what it took over.
  void tearDownInjection(On on, Handover& earlier);
  // The teardown from the main executor without blocking it: the agent stops on the worker and
  // the steps after the stop follow on the main executor; then `owed`'s claims go back and its
  // answers come.
  void tearDownLater(Handover owed);
  void finishTeardown(const std::shared_ptr<PendingTeardown>& teardown);
  // Gives the handed-over claims back and posts its answers (main executor).
  void settle(Handover& earlier);
  // Stops an agent handed on by the teardown; a failure is logged, so the claims still go back.
  void stopAgent(agent_device::AgentLifecycleService& service);
  // Gives the claims back on the main executor, or from a worker while the coordinator ends.
  void releaseClaims(On on, const std::vector<Target>& targets);
  void bindFrameStream(const Target& target, On on);
  void waitForPreview(On on);
  bool isStreamBoundTo(const Target& target) const;
  bool hasFramesFor(const Target& target) const;
  std::optional<std::string> emulatorSerial(const std::string& avdName);
  void assertRealInjector(EventInjector& injector, const std::string& label, bool probeReachability);
  void endReconnecting();
  // One of resumeAfterWake's attempts; the next one follows a pause on the worker.
  void wakeAttempt(const Target& target, int attempt, std::function<void()> done);
  // The bound target as any thread sees it; written on the main executor only, through
  // setCurrent.
  std::optional<Target> currentSnapshot() const;
  void setCurrent(std::optional<Target> target);
  std::optional<Target> takeCurrent();

  Dependencies dependencies_;
  // The checks before each step read it from the engine's thread while the main executor binds
  // and drops targets.
  mutable std::mutex currentMutex_;
  std::optional<Target> current_;
  bool isActivating_ = false;
  // Set while the bound target's frames are polled screencaps rather than a stream. Read by the
  // checks before each step, which run off the main executor.
  std::atomic<bool> screencapsPolled_ = false;
  // The teardown that has not ended: a drop whose posted task has not run, or one whose agent
  // stops on the worker. The next teardown takes it over (main executor).
  std::shared_ptr<PendingTeardown> pending_;
  // An asynchronous activation runs, and a deactivate asked for meanwhile, done once it has
  // ended.
  bool activatingOffMain_ = false;
  bool deactivateAfterActivation_ = false;
  // A re-activation after a wake runs its attempts (main executor).
  bool resuming_ = false;
  // Lets posted tasks and agent-state handlers notice that the coordinator is gone.
  base::Lifetime lifetime_;
  base::CancellationToken waits_;
  // The worker's way to the main executor, closed as the coordinator ends so that a worker
  // waiting on it gives up; then the worker, joined before anything it uses goes.
  base::MainLoopHop mainLoop_;
  std::unique_ptr<base::SerialQueue> work_;
};

}  // namespace quarnel::injection
