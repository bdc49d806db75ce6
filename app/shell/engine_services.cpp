#include "app/shell/engine_services.hpp"

#include <atomic>
#include <utility>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/drag/drag_brain.hpp"
#include "app/automation/memory_validator.hpp"
#include "app/capture/capture_service.hpp"
#include "app/capture/engine_capture_hooks.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/healing/healing_coordinator.hpp"
#include "app/healing/healing_planner.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/idb_frame_source.hpp"
#include "app/platform/direct_stream/scrcpy_frame_source.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/unified_build_pipeline_router.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "app/vision/borrowed_pixels.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "base/lifetime.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::shell {

namespace fs = std::filesystem;
using automation::AutomationCommandCenter;
using automation::TestExecution;
using core::TargetPlatform;
using scheduler::RunPreparation;

namespace {

// The newest frame of the bound device's stream, as the engine reads it: the frame's own pixels,
// shared with its other readers (the preview, the continuous video) and kept alive by the image
// for as long as the engine holds it, whichever thread asks.
class LatestFrame {
 public:
  void set(platform::direct_stream::PixelBufferRef buffer) {
    std::lock_guard lock(mutex_);
    buffer_ = std::move(buffer);
    image_.reset();
  }
  std::shared_ptr<const vision::Image> image() {
    std::lock_guard lock(mutex_);
    if (!buffer_ || buffer_->width <= 0 || buffer_->height <= 0) return nullptr;
    if (!image_) {
      image_ = std::make_shared<const vision::Image>(vision::Image::fromPixels(
          vision::borrowedPixels(buffer_->bgra.data(), buffer_->width, buffer_->height, buffer_->bytesPerRow(), buffer_)));
    }
    return image_;
  }

 private:
  std::mutex mutex_;
  platform::direct_stream::PixelBufferRef buffer_;
  std::shared_ptr<const vision::Image> image_;
};

}  // namespace

// Agent progress goes to whoever listens at the time (the agent bridge installs itself).
class EngineServices::ForwardingProgress final : public automation::RunProgress {
 public:
  void set(std::shared_ptr<automation::RunProgress> target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
  }
  void stepStarted(const model::Test& test, std::int64_t position, std::int64_t total,
                   const std::string& title) override {
    if (auto target = current()) target->stepStarted(test, position, total, title);
  }

 private:
  // A copy taken under the lock, so the call itself runs without it.
  std::shared_ptr<automation::RunProgress> current() {
    std::lock_guard lock(mutex_);
    return target_;
  }

  std::mutex mutex_;
  std::shared_ptr<automation::RunProgress> target_;
};

// The healing transcript's run-record scopes; run history reads the incidents of the scope.
class EngineServices::RunScopes final : public automation::RunRecordScopes {
 public:
  explicit RunScopes(healing::SelfHealingTranscriptStore& store) : store_(store) {}
  void reset() override { store_.reset(); }
  base::Uuid beginRunRecordScope(const base::Uuid& testId) override { return store_.beginRunRecordScope(testId); }
  void endRunRecordScope(const base::Uuid& scope) override { store_.endRunRecordScope(scope); }

 private:
  healing::SelfHealingTranscriptStore& store_;
};

// The device side of a scheduled, triggered or agent run. The scheduler calls and is answered
// on the main executor; the blocking device work between (finding or booting a device, the
// build, looking up the run target) runs on the device queue, so a two-minute emulator boot
// leaves the window responsive. The scheduler starts each step only after the previous one
// answered, so the device services pass between the two threads one step at a time. Binding
// the target stays on the main executor, where the coordinator and its frame stream live.
class EngineServices::Preparation final : public RunPreparation {
 public:
  explicit Preparation(EngineServices& owner) : owner_(owner), in_(owner.inputs_) {}

  bool outageActive() const override { return in_.outageActive && in_.outageActive(); }

  void prepareDevice(const projects::ScheduleEvent& event, projects::ProjectSettings& settings,
                     std::function<void(DeviceOutcome)> done) override {
    std::optional<injection::PreviewConnectionViewModel::Pin> pin;
    if (event.pinnedDevice && !event.pinnedDevice->key.empty()) {
      const std::string& key = event.pinnedDevice->key;
      (event.targetPlatform == TargetPlatform::iOS ? settings.simulatorUDID : settings.avdName) = key;
      pin = injection::PreviewConnectionViewModel::Pin{key, event.pinnedDevice->name};
    }
    owner_.prepareScreenReading();
    builtDeviceName_.reset();  // a new run: no build of it has run yet
    owner_.previewConnection().findOrBoot(event.targetPlatform, pin, [done = std::move(done)](bool ready) {
      done(ready ? DeviceOutcome::ready : DeviceOutcome::noDevice);
    });
  }

  void build(const projects::ProjectSettings& settings, TargetPlatform platform,
             const base::CancellationToken& cancellation,
             std::function<void(base::Expected<BuiltApp, std::string>)> done) override {
    platform::BuildSettings build{settings.xcodeProjectPath, settings.bundleIdentifier, settings.simulatorUDID,
                                  settings.androidProjectPath, settings.applicationId,    settings.avdName};
    // A cancel while this build runs stops its pipeline at the next checkpoint; one that comes
    // after it has ended must not stop a later build.
    auto building = std::make_shared<std::atomic<bool>>(true);
    cancellation.onCancel([this, alive = lifetime_.watch(), building] {
      alive.runIfAlive([&] {
        if (*building) in_.builds.cancel();
      });
    });
    onDeviceQueue([this, build = std::move(build), platform, cancellation, building, done = std::move(done)]() mutable {
      platform::UnifiedBuildResult result;
      try {
        // Cancelled before it started: nothing is built, nothing installed.
        if (cancellation.isCancelled()) throw Error("The build was cancelled");
        result = in_.builds.buildAndPrepare(build, platform);
        *building = false;
        // Cancelled as the pipeline passed its last checkpoint: nothing follows it.
        if (cancellation.isCancelled()) throw Error("The build was cancelled");
      } catch (const std::exception& error) {
        *building = false;
        return answer(std::move(done),
                      base::Expected<BuiltApp, std::string>(base::Unexpected<std::string>(std::string(error.what()))));
      }
      owner_.noteBuiltApp(platform, result.builtAppIdentifier());
      in_.mainExecutor->post([this, result = std::move(result), done = std::move(done)]() mutable {
        in_.platformConfiguration.simulatorName = result.deviceName;
        builtDeviceName_ = result.deviceName;
        done(BuiltApp{result.appName, result.deviceName});
      });
    });
  }

  // The engine is this graph's device preview: its coordinator takes the run device.
  void activate(const projects::ScheduleEvent& event, std::function<void(std::optional<std::string>)> done) override {
    owner_.previewConnection().bind(event.targetPlatform, std::nullopt, 20, std::move(done), {}, builtDeviceName_);
  }

 private:
  // The device name the run's build answered (main executor); none when the run built nothing.
  std::optional<std::string> builtDeviceName_;
  // After shutDown nothing prepares a device any more.
  void onDeviceQueue(std::function<void()> task) {
    if (owner_.deviceQueue_) owner_.deviceQueue_->post(std::move(task));
  }

  // Scheduler callbacks are answered on the main executor.
  template <typename Callback, typename Value>
  void answer(Callback done, Value value) {
    in_.mainExecutor->post([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
  }

 private:
  EngineServices& owner_;
  EngineInputs& in_;
  base::Lifetime lifetime_;
};

namespace {

// Every collaborator the engine reads is handed in: none is made here in its place.
EngineInputs checked(EngineInputs inputs) {
  auto require = [](bool present, const char* what) {
    if (!present) throw Error(std::string("EngineServices needs ") + what);
  };
  require(inputs.mainExecutor != nullptr, "a main executor");
  require(inputs.clock != nullptr, "a clock");
  require(inputs.inference != nullptr, "an inference client");
  require(inputs.sleepInhibitor != nullptr, "a sleep inhibitor");
  require(static_cast<bool>(inputs.stopKeyHeld), "a stop key source");
  require(inputs.captureHooks != nullptr, "capture hooks");
  return inputs;
}

}  // namespace

EngineServices::EngineServices(EngineInputs inputs)
    : inputs_(checked(std::move(inputs))),
      validator_(std::make_shared<automation::MemoryValidationService>(
          automation::MemoryValidationService::defaultRunner(inputs_.inference))),
      progress_(std::make_shared<ForwardingProgress>()),
      authoring_(std::make_shared<exploration::AuthoringSessionTracker>()) {
  makeCommandCenter(followScreenStream());
  makeTestExecution();
  makePreviewConnection();
  preparation_ = std::make_unique<Preparation>(*this);
  // A thread of its own: the steps' text reads keep a loaded recognition engine per thread,
  // which a borrowed pool thread would load afresh.
  strand_ = std::make_unique<base::SerialQueue>("engine", base::SerialQueue::Thread::own);
  deviceQueue_ = std::make_unique<base::SerialQueue>("engine-device");
}

// The preview shows the stream's frames and follows its connection, except while it polls
// the device's screencaps itself: then the stream's restarts must not clear what it shows.
// Returns the engine's reader of the newest frame.
std::function<std::shared_ptr<const vision::Image>()> EngineServices::followScreenStream() {
  auto frames = std::make_shared<LatestFrame>();
  auto& screen = inputs_.screenCapture;
  auto* preview = inputs_.preview;
  screen.onFrameProcessed = [frames, preview, previous = std::move(screen.onFrameProcessed)](
                                platform::direct_stream::PixelBufferRef buffer) {
    frames->set(buffer);
    if (preview && !preview->isPolling()) preview->frameProcessed(buffer);
    if (previous) previous(std::move(buffer));
  };
  screen.onConnectionChanged = [preview, previous = std::move(screen.onConnectionChanged)](bool connected) {
    if (preview && !preview->isPolling()) preview->connectionChanged(connected);
    if (previous) previous(connected);
  };
  // While the stream starves the run's video is closed (a frozen frame would pass for the
  // screen) and a new segment starts once frames flow again. Each is a task of its own on the
  // main executor: closing the video waits for its writer, and the stream service goes on with
  // its own handling (redelivery, restarts) without waiting for the recorder.
  auto& capture = inputs_.captureService;
  auto* main = inputs_.mainExecutor.get();
  screen.onStreamFamine = [main, &capture, previous = std::move(screen.onStreamFamine)] {
    main->post([&capture] { capture.beginStreamFamineShed(); });
    if (previous) previous();
  };
  screen.onStreamFamineRecovered = [main, &capture, previous = std::move(screen.onStreamFamineRecovered)] {
    main->post([&capture] { capture.endStreamFamineShed(); });
    if (previous) previous();
  };
  return [frames] { return frames->image(); };
}

void EngineServices::makeCommandCenter(std::function<std::shared_ptr<const vision::Image>()> latestScreenshot) {
  AutomationCommandCenter::Dependencies deps;
  deps.mainExecutor = inputs_.mainExecutor;
  deps.clock = inputs_.clock.get();
  deps.fileManager = &inputs_.files;
  deps.inference = inputs_.inference;
  deps.metaTracker = inputs_.metaTracker;
  deps.captureHooks = inputs_.captureHooks;
  deps.runRecorder = inputs_.runRecorder;
  deps.costScopes = inputs_.costScopes;
  deps.touchIndicators = inputs_.touchIndicators;
  deps.tapMemoryValidation = validator_;
  deps.wakeStrand = [this](std::function<void()> task) {
    std::lock_guard lock(strandMutex_);
    if (strand_) strand_->post(std::move(task));
  };
  deps.segmentation = inputs_.segmentation;
  deps.backingScaleFactor = inputs_.backingScaleFactor;
  deps.lastBuildResult = inputs_.lastBuildResult;
  deps.settingsStorage = &inputs_.settings;
  deps.router = &inputs_.router;
  auto& configuration = inputs_.platformConfiguration;
  deps.currentPlatform = [&configuration] { return configuration.currentPlatform(); };
  // The simulator commands address: the picked one, else the last build's, else the only
  // booted one of the wanted name or the only booted one.
  deps.resolvedSimulatorUDID = [&configuration] { return configuration.resolveSimulatorUDID(); };
  deps.runner = &inputs_.runner;
  deps.delays = &inputs_.delays;
  // Every step start, scroll gesture, drag iteration, repeat round and wait checkpoint looks at
  // it, the run's own included.
  deps.stopKeyHeld = inputs_.stopKeyHeld;
  // Every injected input is stamped on the frame stream while one is bound to the target, so
  // a stream that stops answering after a tap is restarted mid-run rather than replaying its
  // last frame (the preview and the run's video read that stream). The stamp is set on the
  // main executor, where the capture service lives, and not once the engine is gone.
  deps.noteDirectInput = [main = inputs_.mainExecutor, &capture = inputs_.screenCapture,
                          alive = lifetime_.watch()](base::Date at) {
    main->post([&capture, alive, at] {
      if (!alive || !capture.directTargetKey()) return;
      capture.directLastInputAt = at;
    });
  };
  deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter& com) {
    return makeActiveTargetCoordinator(com);
  };
  // The AI drag brain: without it a described drag target is never placed and a drag-until
  // loop never steps.
  deps.makeDragBrain = [inference = inputs_.inference,
                        &configuration](AutomationCommandCenter& owner) -> std::unique_ptr<automation::DragBrain> {
    std::function<TargetPlatform()> platform = [&configuration] { return configuration.currentPlatform(); };
    return std::make_unique<automation::AIAdaptiveDragBrain>(automation::AIAdaptiveDragBrain::Dependencies{
        inference, platform, automation::visualCheckCondition(owner)});
  };
  engine_ = std::make_unique<AutomationCommandCenter>(std::move(deps));
  engine_->setLatestScreenshot(std::move(latestScreenshot));
  // A stalled stream's newest frame is not the screen: the engine takes a fresh screenshot
  // through the device's own tool instead.
  engine_->setCaptureStreamStallAge([&screen = inputs_.screenCapture] { return screen.streamStallAge(); });
}

// The engine's binding to a device, made when the command center first asks for it.
std::unique_ptr<injection::ActiveTargetCoordinator> EngineServices::makeActiveTargetCoordinator(
    injection::ActiveTargetCommandCenter& com) {
  auto& in = inputs_;
  auto& claims = in.claims;
  auto& simulators = in.simulators;
  auto& emulators = in.emulators;
  auto& configuration = in.platformConfiguration;
  const auto& runner = in.runner;
  auto& main = *in.mainExecutor;
  const base::Clock& clock = *in.clock;
  auto made = std::make_unique<injection::ActiveTargetCoordinator>(injection::ActiveTargetCoordinator::Dependencies{
      .claims = in.claimBroker,
      .com = com,
      .capture = in.screenCapture,
      .router = in.router,
      .runner = in.runner,
      .delays = in.delays,
      .emulators = in.emulators,
      .mainExecutor = main,
      .clock = *in.clock,
      .applyActiveTarget =
          [this, &configuration, &in](const platform::ActiveTarget& target, const std::optional<std::string>& serial) {
            appliedEmulatorSerial_.reset();
            if (serial) appliedEmulatorSerial_.emplace(target.key, *serial);
            configuration.applyActiveTarget(target);
            showInPreview(target, serial);
            if (in.targetBound) in.targetBound(target);
          },
      .makeSimulatorFrameSource =
          [&main](const std::string& udid, int fps) -> platform::direct_stream::DeviceFrameSourceRef {
        return std::make_shared<platform::direct_stream::IdbFrameSource>(
            udid, static_cast<std::uint64_t>(fps),
            platform::direct_stream::IdbFrameSource::Dependencies{.mainExecutor = main, .bundleDirectory = {}});  // none because the running program's own bundle holds idb
      },
      .makeEmulatorFrameSource =
          [&runner, &main, &clock](const std::string& serial, int fps) -> platform::direct_stream::DeviceFrameSourceRef {
        return platform::direct_stream::ScrcpyFrameSource::make(runner, serial, fps, main, clock);
      },
      .makeAgentLifecycleService = in.makeAgentLifecycle,
      .preview = [preview = in.preview] { return static_cast<injection::DevicePreview*>(preview); },
      // A screenshot taken while the stream starves fills the video's gap (main executor).
      .bufferFamineGapFrame =
          [&main, &capture = in.captureService](const injection::ScreenImage& bytes) {
            auto image = vision::ImageUtils::imageFromData(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (!image) return;
            main.post([&capture, image = std::make_shared<vision::Image>(std::move(*image))] {
              capture.bufferFamineGapFrame(*image);
            });
          },
      .isTestRunActiveHere = [&claims] { return injection::isTestRunActiveHere(claims); },
      .defaultTargetInputs =
          [&configuration] {
            injection::DefaultTargetInputs inputs;
            inputs.platform = configuration.currentPlatform();
            inputs.isiPhoneMirroringEnabled = configuration.isiPhoneMirroringEnabled;
            inputs.physicalDeviceUDID = configuration.physicalDeviceUDID;
            inputs.activeSimulatorUDID = configuration.activeSimulatorUDID;
            inputs.simulatorName = configuration.simulatorName;
            return inputs;
          },
      // simctl and adb: off the main loop where the caller can wait.
      .defaultTargetDevices =
          [&simulators, &emulators](injection::DefaultTargetInputs& inputs) {
            for (const auto& simulator : simulators.bootedSimulators())
              inputs.bootedSimulators.push_back({simulator.udid, simulator.name});
            for (const auto& simulator : simulators.simulatorList())  // the list readable from this worker
              inputs.availableSimulators.push_back({simulator.udid, simulator.name});
            inputs.runningAVDNames = emulators.runningAVDNames();
          },
      .pauseForPreview = in.pauseForPreview,
      // The preview starts polling an emulator's screencaps when the target is recorded and no
      // stream server exists.
      .pollsScreencaps =
          [preview = in.preview](const platform::ActiveTarget& target) {
            return target.kind == platform::ActiveTarget::Kind::androidEmulator && preview && preview->isPolling();
          },
  });
  coordinator_ = made.get();
  return made;
}

void EngineServices::makeTestExecution() {
  TestExecution::Dependencies run{.authoring = *authoring_};
  run.claims = &inputs_.claims;
  run.sleepInhibitor = inputs_.sleepInhibitor;
  run.progress = progress_;
  run.runRecordScopes = std::make_shared<RunScopes>(inputs_.transcript);
  run.makeHealingCoordinator = [this](AutomationCommandCenter& engine) { return makeHealingCoordinator(engine); };
  auto& configuration = inputs_.platformConfiguration;
  run.currentPlatform = [&configuration] { return configuration.currentPlatform(); };
  run.lastBuiltAppIdentifier = [this](TargetPlatform platform) { return lastBuiltApp(platform); };
  run.delays = &inputs_.delays;
  execution_ = std::make_unique<TestExecution>(*engine_, std::move(run));
}

void EngineServices::makePreviewConnection() {
  connection_ =
      std::make_unique<injection::PreviewConnectionViewModel>(injection::PreviewConnectionViewModel::Dependencies{
          .main = *inputs_.mainExecutor,
          .onDeviceQueue =
              [this](std::function<void()> task) {
                if (deviceQueue_) deviceQueue_->post(std::move(task));
              },
          .runner = inputs_.runner,
          .configuration = inputs_.platformConfiguration,
          .simulators = inputs_.simulators,
          .emulators = inputs_.emulators,
          .devices = inputs_.physicalDevices,
          .capture = inputs_.screenCapture,
          .claims = inputs_.claimBroker,
          .instanceId = inputs_.claims.identity().id,
          .coordinator = [this]() -> injection::ActiveTargetCoordination* { return &activeTarget(); },
          .agentLifecycle = [this] { return engine_->agentLifecycleService(); },
          .preview = [preview = inputs_.preview] { return static_cast<injection::DevicePreview*>(preview); },
          .targetBound = [this](const platform::ActiveTarget& target) { readScreensThroughAdb(target); },
          .mirroringChanged =
              [this](bool enabled) { engine_->update(&automation::ActiveRun::isiPhoneMirroringEnabled, enabled); },
      });
}

automation::EngineContext& EngineServices::context() { return *engine_; }

EngineServices::~EngineServices() { shutDown(); }

void EngineServices::shutDown() {
  if (!strand_) return;
  cancelRun();
  // A boot or build in progress finishes first; preparations still queued are dropped.
  deviceQueue_.reset();
  // The re-checks still out hand their verdicts to the strand, which applies them once the
  // cancelled run has stopped at its next safe point: it stays until the last one is in, so no
  // verdict is left for a store that is gone.
  validator_->waitUntilIdle();
  // Finishes the task in progress, drops the queued ones and joins the worker.
  std::unique_ptr<base::SerialQueue> strand;
  {
    std::lock_guard lock(strandMutex_);
    strand = std::move(strand_);
  }
  strand.reset();
}

base::Executor& EngineServices::strand() { return *strand_; }

RunPreparation& EngineServices::runPreparation() { return *preparation_; }

injection::PreviewConnectionViewModel& EngineServices::previewConnection() { return *connection_; }

void EngineServices::post(std::function<void()> task) {
  if (strand_) strand_->post(std::move(task));
}

void EngineServices::prepareScreenReading() {
  post([this, started = base::RunStages::Clock::now()] {
    if (screenReadingReady_) return;
    screenReadingReady_ = engine_->visionService().prepareScreenReading();
    base::RunStages::markSince(base::LogTag::OCR, screenReadingReady_ ? "screen reading ready" : "screen reading not ready",
                               started);
  });
}

injection::ActiveTargetCoordinator& EngineServices::activeTarget() {
  if (!coordinator_) engine_->activeTargetCoordinator();
  return *coordinator_;
}

std::shared_ptr<injection::ActiveTargetCoordination> EngineServices::sharedActiveTarget() {
  return std::shared_ptr<injection::ActiveTargetCoordination>(activeTargetAnchor_, &activeTarget());
}

void EngineServices::showInPreview(const platform::ActiveTarget& target, std::optional<std::string> serial) {
  auto* preview = inputs_.preview;
  if (!preview || target.kind != platform::ActiveTarget::Kind::androidEmulator) return;
  if (platform::direct_stream::ScrcpyFrameSource::serverJarPath()) return;  // the stream's frames
  if (!serial) serial = inputs_.emulators.serialForAVD(target.key);
  if (!serial) serial = inputs_.emulators.firstRunningEmulatorSerial();
  if (!serial) return;
  // Each frame is a screencap, asked for as soon as the previous one came. The device counts
  // as connected at once, so the binding's wait for the preview ends here.
  preview->startPolling(injection::AnalysisViewModel::screencap(inputs_.runner, *serial));
  preview->setSimulatorConnected(true);
}

void EngineServices::readScreensThroughAdb(const platform::ActiveTarget& target) {
  if (target.kind != platform::ActiveTarget::Kind::androidEmulator) return;
  // The serial the activation found off the main loop, else adb's answer now.
  std::optional<std::string> serial;
  if (appliedEmulatorSerial_ && appliedEmulatorSerial_->first == target.key) serial = appliedEmulatorSerial_->second;
  if (!serial) serial = inputs_.emulators.serialForAVD(target.key);
  if (!serial) serial = inputs_.emulators.firstRunningEmulatorSerial();
  if (!serial) return;
  // The engine reads the emulator's screen the moment it looks, rather than the newest frame
  // of a stream that may lag behind the last tap.
  engine_->setRequestFreshScreenshot([&runner = inputs_.runner, serial = *serial] {
    return injection::screencapPNG(runner, serial);
  });
}

void EngineServices::setRunProgress(std::shared_ptr<automation::RunProgress> progress) {
  progress_->set(std::move(progress));
}

void EngineServices::cancelRun() {
  std::lock_guard lock(runMutex_);
  runToken_.cancel();
}

void EngineServices::noteBuiltApp(TargetPlatform platform, const std::string& identifier) {
  std::lock_guard lock(runMutex_);
  if (identifier.empty()) {
    lastBuiltApps_.erase(platform);
  } else {
    lastBuiltApps_[platform] = identifier;
  }
}

std::optional<std::string> EngineServices::lastBuiltApp(TargetPlatform platform) {
  {
    std::lock_guard lock(runMutex_);
    if (auto found = lastBuiltApps_.find(platform); found != lastBuiltApps_.end()) return found->second;
  }
  return std::nullopt;
}

std::shared_ptr<automation::SelfHealingCoordinator> EngineServices::makeHealingCoordinator(AutomationCommandCenter& engine) {
  healing::HealingCoordinator::Dependencies heal;
  heal.engine = &engine;
  heal.planner = std::make_shared<healing::HealingInferenceClient>(inputs_.inference);
  heal.transcript = &inputs_.transcript;
  heal.executeStep = healing::HealingCoordinator::executorOf(*execution_);
  heal.analytics = inputs_.analytics;
  auto& configuration = inputs_.platformConfiguration;
  heal.currentPlatform = [&configuration] { return configuration.currentPlatform(); };
  // The planner is shown the frame the capture session saved at the failure, and a step healed
  // without a retry still gets its after-step frame.
  auto hooks = inputs_.captureHooks;
  heal.sessionDirectory = [hooks]() -> std::optional<fs::path> {
    auto frames = hooks->settledFrames();
    if (frames.empty()) return std::nullopt;
    return frames.back().imageFile.parent_path();
  };
  heal.sessionFrames = [hooks] {
    std::vector<healing::CapturedFrameRef> frames;
    for (const auto& frame : hooks->settledFrames())
      frames.push_back({frame.stepIndex, frame.onFailure, frame.imageFile.filename().string()});
    return frames;
  };
  heal.captureAfterStep = [hooks, &engine](const model::ToolboxItem& step, std::int64_t index) {
    const auto& interaction = step.interaction();
    hooks->captureAfterStep(index, interaction ? interaction->title() : step.title(),
                            interaction ? interaction->prompt() : std::string(), engine.screen().latestScreenshotAction());
  };
  return std::make_shared<healing::HealingCoordinator>(std::move(heal));
}

void EngineServices::runTests(std::vector<std::shared_ptr<model::Test>> tests,
                              std::vector<std::shared_ptr<model::Test>> projectTests,
                              std::optional<fs::path> projectFolder, std::function<void()> done) {
  if (!strand_) return done();
  strand_->post([this, tests = std::move(tests), projectTests = std::move(projectTests),
                 folder = std::move(projectFolder), done = std::move(done)]() mutable {
    base::CancellationToken token;
    {
      std::lock_guard lock(runMutex_);
      runToken_ = token;
    }
    if (folder) engine_->configureProjectDirectory(*folder);
    // Run Test steps find their tests among the project's, as they were when the run began.
    const TestExecution::TestResolver resolve = [projectTests](const base::Uuid& id) -> TestExecution::TestPtr {
      for (const auto& test : projectTests)
        if (test->id() == id) return test;
      return nullptr;
    };
    for (const auto& test : tests) {
      if (token.isCancelled()) break;
      try {
        execution_->runTest(test, resolve, token);
      } catch (const std::exception& error) {
        base::log(base::LogLevel::error, base::LogTag::TestExecution,
                  "EngineServices", "The run of " + test->name() + " ended with an error: " + error.what());
      }
    }
    inputs_.mainExecutor->post(std::move(done));
  });
}

}  // namespace quarnel::shell
