// The composition root's share for the run engine: one long-lived engine worker (the engine's
// strand), the automation command center bound to the active target through the device,
// injection, vision and inference services, test execution with every collaborator it takes
// (claims, the idle inhibitor, healing, the tap-memory validator, capture hooks, the run
// recorder, cost scopes, delays), and the device side of unattended runs: the scheduler's run
// preparation and the runner its executor hands tests to.
//
// Screens: the engine's newest frame is the screen capture service's last processed frame (the
// engine puts itself in front of any onFrameProcessed handler set before it; one set later
// must call the previous handler in turn). An emulator bound for a run is read fresh through
// adb's screencap each time the engine looks.
//
// Threads: the command center's run state and test execution live on the engine strand; runs,
// edits of running tests and anything that touches those objects are posted there (post()).
// The active-target coordinator, the run preparation's calls and answers and every completion
// live on the main executor; the preparation's blocking device work runs on a device queue.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/automation/engine_hooks.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/scheduler/scheduler_executor.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"

namespace quarnel::base {
class SerialQueue;
}
namespace quarnel::environment {
class AnalyticsClient;
}
namespace quarnel::inference {
class InferenceClient;
class InferenceMetaTracker;
class SegmentationClient;
}  // namespace quarnel::inference
namespace quarnel::injection {
class ActiveTargetCommandCenter;
class ActiveTargetCoordination;
class ActiveTargetCoordinator;
class AnalysisViewModel;
class DiscoveryServiceClaimBroker;
class PreviewConnectionViewModel;
}  // namespace quarnel::injection
namespace quarnel::instances {
class ClaimsRegistry;
}
namespace quarnel::agent_device {
class AgentLifecycleService;
class PhysicalDeviceService;
}
namespace quarnel::exploration {
class AuthoringSessionTracker;
}
namespace quarnel::healing {
class SelfHealingTranscriptStore;
}
namespace quarnel::capture {
class CaptureService;
class EngineCaptureHooks;
}
namespace quarnel::platform {
struct ActiveTarget;
class EmulatorLifecycleManager;
class PlatformCommandRouter;
class PlatformConfigurationService;
class ProcessRunner;
class SimulatorDiscoveryService;
class UnifiedBuildPipelineRouter;
struct DelayConfiguration;
struct BuildPipelineResult;
namespace direct_stream {
class ScreenCaptureService;
}
}  // namespace quarnel::platform
namespace quarnel::vision {
struct Image;
}  // namespace quarnel::vision
namespace quarnel::projects {
class ProjectFileManager;
class ProjectSettingsStorage;
}  // namespace quarnel::projects
namespace quarnel::automation {
class AutomationCommandCenter;
class EngineContext;
class MemoryValidationService;
}  // namespace quarnel::automation

namespace quarnel::shell {

struct EngineInputs {
  std::shared_ptr<base::Executor> mainExecutor;
  std::shared_ptr<base::Clock> clock;
  instances::ClaimsRegistry& claims;
  const projects::ProjectFileManager& files;
  projects::ProjectSettingsStorage& settings;
  const platform::ProcessRunner& runner;
  const platform::DelayConfiguration& delays;
  platform::PlatformCommandRouter& router;
  platform::PlatformConfigurationService& platformConfiguration;
  platform::SimulatorDiscoveryService& simulators;
  platform::EmulatorLifecycleManager& emulators;
  agent_device::PhysicalDeviceService& physicalDevices;
  platform::UnifiedBuildPipelineRouter& builds;
  platform::direct_stream::ScreenCaptureService& screenCapture;
  injection::DiscoveryServiceClaimBroker& claimBroker;
  std::shared_ptr<inference::InferenceClient> inference;
  std::shared_ptr<inference::InferenceMetaTracker> metaTracker;
  std::shared_ptr<inference::SegmentationClient> segmentation;
  // Shared with history's run recorder, which reads the incidents at the end of each run.
  healing::SelfHealingTranscriptStore& transcript;
  // The run's capture session: the hooks the engine records through, and the service behind
  // them (main executor), which pauses the video while the frame stream starves, keeps the gap
  // frames taken meanwhile and shows the healing planner the frame saved at a failure.
  std::shared_ptr<capture::EngineCaptureHooks> captureHooks;
  capture::CaptureService& captureService;
  std::shared_ptr<automation::RunRecorder> runRecorder;
  std::shared_ptr<automation::CostScopes> costScopes;
  environment::AnalyticsClient* analytics = nullptr;
  // The last iOS build of this process, where the engine finds the app under test.
  std::function<std::optional<platform::BuildPipelineResult>()> lastBuildResult;
  // Makes the device agent's service, at the first iOS activation; required.
  std::function<std::shared_ptr<agent_device::AgentLifecycleService>()> makeAgentLifecycle;
  // Holds idle sleep off during a run; required.
  std::shared_ptr<automation::SleepInhibitor> sleepInhibitor;
  // Whether the tester holds the stop key (Escape) this moment, asked at every check of a
  // running step; required.
  std::function<bool()> stopKeyHeld;
  // Whether a declared outage holds unattended runs back (main executor); none: never.
  std::function<bool()> outageActive;
  // Where a run's taps, drags and scrolls are shown; none shows them nowhere.
  std::shared_ptr<automation::TouchIndicators> touchIndicators;
  // Told on the main executor each time a device is bound as the engine's target.
  std::function<void(const platform::ActiveTarget&)> targetBound{};
  // The window's device preview (main executor), which the binding waits for and shows the
  // bound device's screen in; none where the graph has no window.
  injection::AnalysisViewModel* preview = nullptr;
  // One pause of the binding's wait for the preview's first frame, running the main loop's
  // pending work meanwhile (the window's nested event loop); none where the main loop cannot run
  // work inside a task (headless), and the binding then does not wait for the stream.
  std::function<void(base::Clock::Duration)> pauseForPreview;
  // Pixels a point of the tile grids the engine composes (ApplicationInputs); required.
  std::optional<double> backingScaleFactor;
};

class EngineServices {
 public:
  explicit EngineServices(EngineInputs inputs);
  // Cancels a running test and waits for the worker to finish it.
  ~EngineServices();
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  // --- What other parts of the application use ----------------------------------------------
  // The command center: engine strand for its run state, main executor for its observables.
  automation::AutomationCommandCenter& commandCenter() { return *engine_; }
  // The same engine as the roads see it: its state, screen and injector, for wiring that needs
  // no more than that (and so need not include the command center's header).
  automation::EngineContext& context();
  // Test execution over the command center; call only from a task posted with post().
  automation::TestExecution& testExecution() { return *execution_; }
  // The background re-check of visual memory the engine hands its remembered taps and lists to.
  automation::MemoryValidationService& memoryValidation() { return *validator_; }
  // The sessions writing tests with AI in this instance: the explore root starts and ends them,
  // and the runs read whether one is under way (a nested test then heals in full).
  const std::shared_ptr<exploration::AuthoringSessionTracker>& authoringSessions() const { return authoring_; }
  // The engine's strand: runs tasks one at a time, in order, on the engine worker. Edits of a
  // running test (heal promotion, the editor) go here, never straight onto the test objects.
  base::Executor& strand();
  void post(std::function<void()> task);
  // Loads the text engine (on the engine worker, where the steps read the screen) and the
  // picture model ahead of a run's first step, while its project loads and its device is found
  // or boots; logged as a run stage. Nothing to do once both are loaded.
  void prepareScreenReading();
  // The coordinator that binds the engine to a device; main executor only.
  injection::ActiveTargetCoordinator& activeTarget();
  // The same, for those that hold it weakly (the preview's injection mode): it expires with
  // the engine.
  std::shared_ptr<injection::ActiveTargetCoordination> sharedActiveTarget();
  // Where runs tell an agent which step they are on; none reports nothing. Any thread.
  void setRunProgress(std::shared_ptr<automation::RunProgress> progress);
  // The scheduler executor's device side.
  scheduler::RunPreparation& runPreparation();
  // The one road that finds or boots a device and binds it as the engine's target: the
  // preview, scheduled runs, agent preflights and explorations connect through it. Main
  // executor.
  injection::PreviewConnectionViewModel& previewConnection();

  // Runs `tests` one after another on the engine strand through TestExecution::runTest in the
  // project folder, resolving Run Test steps among `projectTests`, then calls `done` on the main
  // executor. Main executor; a run already going queues behind it.
  void runTests(std::vector<std::shared_ptr<model::Test>> tests,
                std::vector<std::shared_ptr<model::Test>> projectTests,
                std::optional<std::filesystem::path> projectFolder, std::function<void()> done);
  // Asks the running test, if any, to stop at its next safe point. Any thread.
  void cancelRun();

  // Cancels the running test and stops the worker; the destructor does it when not called.
  void shutDown();

  // What a build of the platform made, as the open-app step of the runs after it names it (an
  // empty identifier forgets it): the run preparation's builds and the agent's import builds.
  // Any thread.
  void noteBuiltApp(core::TargetPlatform platform, const std::string& identifier);

 private:
  class Preparation;
  class ForwardingProgress;
  class RunScopes;
  // The construction's steps, in order.
  std::function<std::shared_ptr<const vision::Image>()> followScreenStream();
  void makeCommandCenter(std::function<std::shared_ptr<const vision::Image>()> latestScreenshot);
  std::unique_ptr<injection::ActiveTargetCoordinator> makeActiveTargetCoordinator(injection::ActiveTargetCommandCenter& com);
  void makeTestExecution();
  void makePreviewConnection();
  std::shared_ptr<automation::SelfHealingCoordinator> makeHealingCoordinator(automation::AutomationCommandCenter&);
  // After an emulator is bound: the engine's fresh screenshots come from adb's screencap.
  void readScreensThroughAdb(const platform::ActiveTarget& target);
  // While a target is bound: an emulator that has no stream server to push shows its
  // screencaps in the preview instead of the stream's frames.
  void showInPreview(const platform::ActiveTarget& target, std::optional<std::string> serial);
  std::optional<std::string> lastBuiltApp(core::TargetPlatform platform);

  EngineInputs inputs_;
  // Expires with the engine; tasks it posted to the main executor look at it first.
  base::Lifetime lifetime_;
  // Owns nothing: what sharedActiveTarget hands out shares it, so that those who hold the
  // coordinator weakly see it go with these services.
  std::shared_ptr<int> activeTargetAnchor_ = std::make_shared<int>(0);
  std::shared_ptr<automation::MemoryValidationService> validator_;
  std::mutex strandMutex_;  // the strand as the re-checks' threads wake it, against its end
  std::shared_ptr<ForwardingProgress> progress_;
  std::unique_ptr<automation::AutomationCommandCenter> engine_;
  std::shared_ptr<exploration::AuthoringSessionTracker> authoring_;
  bool screenReadingReady_ = false;  // engine strand only
  injection::ActiveTargetCoordinator* coordinator_ = nullptr;  // the engine's, made on first use
  // The AVD and adb serial of the emulator the last activation recorded, when it looked the
  // serial up off the main loop (main executor).
  std::optional<std::pair<std::string, std::string>> appliedEmulatorSerial_;
  std::unique_ptr<automation::TestExecution> execution_;
  std::unique_ptr<injection::PreviewConnectionViewModel> connection_;
  std::unique_ptr<Preparation> preparation_;
  std::mutex runMutex_;
  // Guarded by runMutex_: the token of the run in progress, the app each platform built last.
  base::CancellationToken runToken_;
  std::map<core::TargetPlatform, std::string> lastBuiltApps_;
  // Declared last: the workers stop before what they run on goes.
  std::unique_ptr<base::SerialQueue> strand_;
  // The run preparation's blocking device work (boot, build, target lookup). Not the engine
  // strand: a preparation must not queue behind a running test, nor a test behind a boot.
  std::unique_ptr<base::SerialQueue> deviceQueue_;
};

}  // namespace quarnel::shell
