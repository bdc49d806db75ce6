#include "app/shell/engine_services.hpp"

#include <utility>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/memory_validator.hpp"
#include "app/automation/run_sleep_inhibitor.hpp"
#include "app/capture/capture_service.hpp"
#include "app/healing/healing_coordinator.hpp"
#include "app/healing/healing_planner.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/automation_error.hpp"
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
#include "app/vision/image.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::shell {

namespace fs = std::filesystem;
using automation::AutomationCommandCenter;
using automation::TestExecution;
using core::TargetPlatform;
using scheduler::RunPreparation;

namespace {

void logWarning(const std::string& text) { base::log(base::LogLevel::warn, base::LogTag::Scheduler, text); }

// The newest frame of the bound device's stream, as the engine reads it: converted once per
// frame, whichever thread asks.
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
      cv::Mat view(buffer_->height, buffer_->width, CV_8UC4, const_cast<std::uint8_t*>(buffer_->bgra.data()),
                   buffer_->bytesPerRow());
      image_ = std::make_shared<const vision::Image>(vision::Image::fromPixels(view.clone()));
    }
    return image_;
  }

 private:
  std::mutex mutex_;
  platform::direct_stream::PixelBufferRef buffer_;
  std::shared_ptr<const vision::Image> image_;
};

// The text after "Couldn't acquire the run device — " for a failed activation.
std::string activationFailureText(const std::exception& error) {
  if (const auto* automation = dynamic_cast<const injection::AutomationError*>(&error)) {
    using Kind = injection::AutomationError::Kind;
    switch (automation->kind()) {
      case Kind::targetNotReady: return automation->first();
      case Kind::injectorMismatch: return automation->first() + "; got " + automation->second();
      case Kind::injectionFailed: return automation->first() + ": " + automation->second();
      default: break;
    }
  }
  return error.what();
}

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
    std::shared_ptr<automation::RunProgress> target;
    {
      std::lock_guard lock(mutex_);
      target = target_;
    }
    if (target) target->stepStarted(test, position, total, title);
  }

 private:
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

  bool outageActive() const override { return false; }

  void prepareDevice(const projects::ScheduleEvent& event, projects::ProjectSettings& settings,
                     std::function<void(DeviceOutcome)> done) override {
    const TargetPlatform platform = event.targetPlatform;
    in_.platformConfiguration.setCurrentPlatform(platform);
    std::optional<std::string> bootAVD;
    if (event.pinnedDevice && !event.pinnedDevice->key.empty()) {
      const std::string& key = event.pinnedDevice->key;
      if (platform == TargetPlatform::iOS) {
        in_.platformConfiguration.activeSimulatorUDID = key;
        settings.simulatorUDID = key;
      } else {
        settings.avdName = key;
        bootAVD = key;
      }
    }
    onDeviceQueue([this, platform, bootAVD, done = std::move(done)]() mutable {
      bool ready = false;
      try {
        // Another running emulator is used as it is; the device check below tells.
        if (bootAVD && in_.emulators.runningAVDNames().empty()) in_.emulators.startEmulator(*bootAVD);
        ready = platform == TargetPlatform::iOS ? in_.platformConfiguration.ensureSimulator(true).has_value()
                                                : in_.platformConfiguration.ensureAndroidEmulator(true);
      } catch (const std::exception& error) {
        logWarning(std::string("Preparing the run device failed: ") + error.what());
      }
      answer(std::move(done), ready ? DeviceOutcome::ready : DeviceOutcome::noDevice);
    });
  }

  void build(const projects::ProjectSettings& settings, TargetPlatform platform,
             std::function<void(base::Expected<BuiltApp, std::string>)> done) override {
    platform::BuildSettings build{settings.xcodeProjectPath, settings.bundleIdentifier, settings.simulatorUDID,
                                  settings.androidProjectPath, settings.applicationId,    settings.avdName};
    onDeviceQueue([this, build = std::move(build), platform, done = std::move(done)]() mutable {
      platform::UnifiedBuildResult result;
      try {
        result = in_.builds.buildAndPrepare(build, platform);
      } catch (const std::exception& error) {
        return answer(std::move(done),
                      base::Expected<BuiltApp, std::string>(base::Unexpected<std::string>(std::string(error.what()))));
      }
      owner_.noteBuiltApp(platform, result.bundleOrApplicationId);
      in_.mainExecutor->post([this, result = std::move(result), done = std::move(done)]() mutable {
        in_.platformConfiguration.simulatorName = result.deviceName;
        done(BuiltApp{result.appName, result.deviceName});
      });
    });
  }

  // The engine is this graph's device preview: its coordinator takes the run device.
  void activate(const projects::ScheduleEvent& event, std::function<void(std::optional<std::string>)> done) override {
    auto& configuration = in_.platformConfiguration;
    std::optional<std::string> udid;
    if (event.targetPlatform == TargetPlatform::iOS) udid = configuration.activeSimulatorUDID;
    std::string name = configuration.simulatorName;
    auto& coordinator = owner_.activeTarget();
    onDeviceQueue([this, &coordinator, udid, name, done = std::move(done)]() mutable {
      // Which device the run takes asks the device tools; binding it happens on the main executor.
      std::optional<platform::ActiveTarget> target;
      try {
        if (udid) {
          for (const auto& simulator : in_.simulators.availableSimulators.value())
            if (simulator.udid == *udid) {
              name = simulator.name;
              break;
            }
          target = platform::ActiveTarget{platform::ActiveTarget::Kind::simulator, *udid, name};
        } else {
          target = coordinator.defaultTarget();
        }
      } catch (const std::exception& error) {
        return answer(std::move(done), std::optional<std::string>(activationFailureText(error)));
      }
      in_.mainExecutor->post([this, &coordinator, target = std::move(target), done = std::move(done)]() mutable {
        bind(coordinator, target, std::move(done));
      });
    });
  }

 private:
  void bind(injection::ActiveTargetCoordinator& coordinator, const std::optional<platform::ActiveTarget>& target,
            std::function<void(std::optional<std::string>)> done) {
    if (!target) return done(std::nullopt);
    const bool heldBefore = in_.claimBroker.isHeld(target->kind, target->key);
    const auto previous = coordinator.current();
    try {
      coordinator.activate(*target, 20);
    } catch (const std::exception& error) {
      if (heldBefore) in_.claimBroker.release(target->kind, target->key);
      return done(activationFailureText(error));
    }
    // Activation took a reference of its own; one held before is given back, unless the
    // target was already bound and activation changed nothing.
    const bool same = previous && previous->kind == target->kind && previous->key == target->key;
    if (heldBefore && !same) in_.claimBroker.release(target->kind, target->key);
    owner_.readScreensThroughAdb(*target);
    done(std::nullopt);
  }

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
};

EngineServices::EngineServices(EngineInputs inputs)
    : inputs_(std::move(inputs)),
      validator_(std::make_shared<automation::MemoryValidationService>(
          automation::MemoryValidationService::defaultRunner(inputs_.inference))),
      progress_(std::make_shared<ForwardingProgress>()) {
  auto frames = std::make_shared<LatestFrame>();
  auto& screen = inputs_.screenCapture;
  screen.onFrameProcessed = [frames, previous = std::move(screen.onFrameProcessed)](
                                platform::direct_stream::PixelBufferRef buffer) {
    frames->set(buffer);
    if (previous) previous(std::move(buffer));
  };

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
  deps.segmentation = inputs_.segmentation;
  deps.lastBuildResult = inputs_.lastBuildResult;
  deps.settingsStorage = &inputs_.settings;
  deps.router = &inputs_.router;
  auto& configuration = inputs_.platformConfiguration;
  deps.currentPlatform = [&configuration] { return configuration.currentPlatform(); };
  deps.resolvedSimulatorUDID = [&configuration] { return configuration.activeSimulatorUDID; };
  deps.runner = &inputs_.runner;
  deps.delays = &inputs_.delays;
  // Taps are not reported to the frame stream: the engine reads an emulator through screencap,
  // so a stream that does not answer a tap with a frame is no reason to restart it mid-run.
  deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter& com) {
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
            [&configuration, &in](const platform::ActiveTarget& target) {
              configuration.applyActiveTarget(target);
              if (in.targetBound) in.targetBound(target);
            },
        .makeSimulatorFrameSource =
            [&main](const std::string& udid, int fps) -> platform::direct_stream::DeviceFrameSourceRef {
          return std::make_shared<platform::direct_stream::IdbFrameSource>(
              udid, static_cast<std::uint64_t>(fps),
              platform::direct_stream::IdbFrameSource::Dependencies{.mainExecutor = main, .bundleDirectory = {}});
        },
        .makeEmulatorFrameSource =
            [&runner, &main, &clock](const std::string& serial, int fps) -> platform::direct_stream::DeviceFrameSourceRef {
          return platform::direct_stream::ScrcpyFrameSource::make(runner, serial, fps, main, clock);
        },
        .makeAgentLifecycleService = in.makeAgentLifecycleService,
        .preview = [] { return static_cast<injection::DevicePreview*>(nullptr); },
        .bufferFamineGapFrame = {},
        .isTestRunActiveHere = [&claims] { return injection::isTestRunActiveHere(claims); },
        .defaultTargetInputs =
            [&configuration, &simulators, &emulators] {
              injection::DefaultTargetInputs inputs;
              inputs.platform = configuration.currentPlatform();
              inputs.isiPhoneMirroringEnabled = configuration.isiPhoneMirroringEnabled;
              inputs.physicalDeviceUDID = configuration.physicalDeviceUDID;
              inputs.activeSimulatorUDID = configuration.activeSimulatorUDID;
              inputs.simulatorName = configuration.simulatorName;
              for (const auto& simulator : simulators.bootedSimulators())
                inputs.bootedSimulators.push_back({simulator.udid, simulator.name});
              for (const auto& simulator : simulators.availableSimulators.value())
                inputs.availableSimulators.push_back({simulator.udid, simulator.name});
              inputs.runningAVDNames = emulators.runningAVDNames();
              return inputs;
            },
        .pauseForPreview = {},
    });
    coordinator_ = made.get();
    return made;
  };
  engine_ = std::make_unique<AutomationCommandCenter>(std::move(deps));
  engine_->setLatestScreenshot([frames] { return frames->image(); });

  TestExecution::Dependencies run;
  run.claims = &inputs_.claims;
  run.sleepInhibitor = inputs_.sleepInhibitor ? inputs_.sleepInhibitor : std::make_shared<automation::LogindIdleInhibitor>();
  run.progress = progress_;
  run.runRecordScopes = std::make_shared<RunScopes>(inputs_.transcript);
  run.makeHealingCoordinator = [this](AutomationCommandCenter& engine) { return makeHealingCoordinator(engine); };
  // No stop-key source exists on Linux: the held-Escape stop is never pressed.
  run.stopKeyHeld = {};
  run.currentPlatform = [&configuration] { return configuration.currentPlatform(); };
  run.lastBuiltAppIdentifier = [this](TargetPlatform platform) { return lastBuiltApp(platform); };
  run.delays = &inputs_.delays;
  execution_ = std::make_unique<TestExecution>(*engine_, std::move(run));
  preparation_ = std::make_unique<Preparation>(*this);
  strand_ = std::make_unique<base::SerialQueue>("engine");
  deviceQueue_ = std::make_unique<base::SerialQueue>("engine-device");
}

EngineServices::~EngineServices() { shutDown(); }

void EngineServices::shutDown() {
  if (!strand_) return;
  cancelRun();
  // A boot or build in progress finishes first; preparations still queued are dropped.
  deviceQueue_.reset();
  // Finishes the task in progress (the cancelled run stops at its next safe point), drops the
  // queued ones and joins the worker.
  strand_.reset();
  validator_->waitUntilIdle();
}

base::Executor& EngineServices::strand() { return *strand_; }

RunPreparation& EngineServices::runPreparation() { return *preparation_; }

void EngineServices::post(std::function<void()> task) {
  if (strand_) strand_->post(std::move(task));
}

injection::ActiveTargetCoordinator& EngineServices::activeTarget() {
  if (!coordinator_) engine_->activeTargetCoordinator();
  return *coordinator_;
}

void EngineServices::readScreensThroughAdb(const platform::ActiveTarget& target) {
  if (target.kind != platform::ActiveTarget::Kind::emulator) return;
  auto serial = inputs_.emulators.serialForAVD(target.key);
  if (!serial) serial = inputs_.emulators.firstRunningEmulatorSerial();
  if (!serial) return;
  // The engine reads the emulator's screen the moment it looks, rather than the newest frame
  // of a stream that may lag behind the last tap.
  engine_->setRequestFreshScreenshot([&runner = inputs_.runner,
                                      serial = *serial]() -> std::optional<injection::ScreenImage> {
    auto result = runner.runCommand("adb", {"-s", serial, "exec-out", "screencap", "-p"});
    if (result.exitCode != 0 || !result.stdoutData || !result.stdoutData->starts_with("\x89PNG\r\n\x1a\n"))
      return std::nullopt;
    return injection::ScreenImage(result.stdoutData->begin(), result.stdoutData->end());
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
                  "The run of " + test->name() + " ended with an error: " + error.what());
      }
    }
    inputs_.mainExecutor->post(std::move(done));
  });
}

}  // namespace quarnel::shell
