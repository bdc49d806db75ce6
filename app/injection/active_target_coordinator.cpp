#include "app/injection/active_target_coordinator.hpp"

#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"

#include <mutex>

namespace quarnel::injection {

using Kind = platform::ActiveTarget::Kind;
using ConnectionKind = agent_device::AgentWebSocketClient::ConnectionStateKind;

std::optional<platform::ActiveTarget> defaultActiveTarget(const DefaultTargetInputs& inputs) {
  if (inputs.platform == platform::TargetPlatform::android) {
    if (inputs.runningAVDNames.size() != 1) return std::nullopt;
    return platform::ActiveTarget{Kind::androidEmulator, *inputs.runningAVDNames.begin(), "Android Emulator"};
  }
  if (inputs.isiPhoneMirroringEnabled) {
    if (!inputs.physicalDeviceUDID) return std::nullopt;
    return platform::ActiveTarget{Kind::physicalDevice, *inputs.physicalDeviceUDID, *inputs.physicalDeviceUDID};
  }
  std::optional<std::string> udid = inputs.activeSimulatorUDID;
  if (!udid && !inputs.bootedSimulators.empty()) udid = inputs.bootedSimulators.front().udid;
  if (!udid) return std::nullopt;
  std::string name = inputs.simulatorName;
  for (const auto& simulator : inputs.availableSimulators) {
    if (simulator.udid == *udid) {
      name = simulator.name;
      break;
    }
  }
  return platform::ActiveTarget{Kind::simulator, *udid, name};
}

InjectorIdentity expectedIdentity(const platform::ActiveTarget& target) {
  switch (target.kind) {
    case Kind::simulator:
      return InjectorIdentity::simulator(target.key);
    case Kind::physicalDevice:
      return InjectorIdentity::device(target.key);
    case Kind::androidEmulator:
      return InjectorIdentity::emulator(target.key);
  }
  return InjectorIdentity::unbound();
}

bool isTestRunActiveHere(platform::ClaimsRegistry& claims) {
  const base::Uuid me = claims.identity().id;
  for (const auto& holder : claims.holders(platform::ClaimKind::testRun)) {
    if (holder.ownerInstanceId == me) return true;
  }
  return false;
}

namespace {

// The main executor as the hop holds it: the coordinator does not own it.
std::shared_ptr<base::Executor> unowned(base::Executor& executor) {
  return std::shared_ptr<base::Executor>(std::shared_ptr<void>(), &executor);
}

}  // namespace

ActiveTargetCoordinator::ActiveTargetCoordinator(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainLoop_(unowned(dependencies_.mainExecutor)),
      work_(std::make_unique<base::SerialQueue>("active-target")) {}

ActiveTargetCoordinator::~ActiveTargetCoordinator() {
  lifetime_.end();
  waits_.cancel();
  // A worker waiting for the main executor gives up; the device work under way ends first.
  mainLoop_.close();
  work_.reset();
}

std::optional<platform::ActiveTarget> ActiveTargetCoordinator::defaultTarget() {
  auto inputs = dependencies_.defaultTargetInputs();
  if (dependencies_.defaultTargetDevices) dependencies_.defaultTargetDevices(inputs);
  return defaultActiveTarget(inputs);
}

void ActiveTargetCoordinator::defaultTargetAsync(std::function<void(std::optional<Target>)> done) {
  auto inputs = dependencies_.defaultTargetInputs();
  if (!dependencies_.defaultTargetDevices) return done(defaultActiveTarget(inputs));
  work_->post([this, inputs = std::move(inputs), done = std::move(done)]() mutable {
    try {
      dependencies_.defaultTargetDevices(inputs);
    } catch (const std::exception& error) {
      // A tool that fails lists nothing: no target can be told from it.
      base::log(base::LogLevel::warn, base::LogTag::ActiveTarget,
                "ActiveTargetCoordinator", std::string("listing the devices in reach failed: ") + error.what());
    }
    dependencies_.mainExecutor.post([alive = lifetime_.watch(), target = defaultActiveTarget(inputs),
                                     done = std::move(done)]() mutable {
      if (alive) done(std::move(target));
    });
  });
}

bool ActiveTargetCoordinator::beginActivation(const Target& target) {
  if (current_) {
    // The display name is not compared: the same device under another name is already bound.
    if (current_->kind == target.kind && current_->key == target.key) return false;
    if (dependencies_.isTestRunActiveHere())
      throw AutomationError::targetNotReady("cannot change target while a test run is active");
  }
  if (isActivating_) throw AutomationError::targetNotReady("target activation already in progress");
  isActivating_ = true;
  try {
    if (onActivationStarted) onActivationStarted();
  } catch (...) {
    isActivating_ = false;
    throw;
  }
  return true;
}

void ActiveTargetCoordinator::activate(const Target& target, double claimTimeout) {
  if (!beginActivation(target)) return;
  // However the activation ends, a later one must not be refused as already in progress.
  struct ActivatingScope {
    bool& flag;
    ~ActivatingScope() { flag = false; }
  };
  const ActivatingScope activating{isActivating_};
  const std::optional<Target> previous = current_;
  bindTarget(target, claimTimeout, previous, On::main);
}

void ActiveTargetCoordinator::activateAsync(const Target& target, double claimTimeout,
                                            std::function<void(std::exception_ptr)> done) {
  if (!done) done = [](std::exception_ptr) {};
  try {
    if (!beginActivation(target)) return done(nullptr);
  } catch (...) {
    return done(std::current_exception());
  }
  activatingOffMain_ = true;
  deactivateAfterActivation_ = false;
  work_->post([this, target, claimTimeout, previous = current_, done = std::move(done)]() mutable {
    std::exception_ptr failure;
    try {
      bindTarget(target, claimTimeout, previous, On::worker);
    } catch (...) {
      failure = std::current_exception();
    }
    dependencies_.mainExecutor.post([this, alive = lifetime_.watch(), failure, done = std::move(done)]() mutable {
      if (!alive) return;
      isActivating_ = false;
      activatingOffMain_ = false;
      if (std::exchange(deactivateAfterActivation_, false)) {
        if (!failure)
          failure = std::make_exception_ptr(AutomationError::targetNotReady("target deactivated while it was activated"));
        // The agent the activation started stops on the worker; the answer follows its stop.
        return deactivateAsync([failure, done = std::move(done)] { done(failure); });
      }
      done(failure);
    });
  });
}

void ActiveTargetCoordinator::onMain(On on, const std::function<void()>& work) {
  if (on == On::main) return work();
  // The task is left to the main executor once this call has given up: it then does nothing.
  struct Hand {
    std::mutex mutex;
    bool abandoned = false;
    std::exception_ptr failure;
  };
  auto hand = std::make_shared<Hand>();
  const bool ran = mainLoop_.runAndWait([hand, &work] {
    std::lock_guard lock(hand->mutex);
    if (hand->abandoned) return;
    try {
      work();
    } catch (...) {
      hand->failure = std::current_exception();
    }
  });
  if (!ran) {
    std::lock_guard lock(hand->mutex);
    hand->abandoned = true;
    throw AutomationError::targetNotReady("the window closed while the target was activated");
  }
  if (hand->failure) std::rethrow_exception(hand->failure);
}

void ActiveTargetCoordinator::bindTarget(const Target& target, double claimTimeout,
                                         const std::optional<Target>& previous, On on) {
  // Claim first: a refused claim leaves the previous target bound and untouched.
  if (!dependencies_.claims.claim(target.kind, target.key, claimTimeout))
    throw AutomationError::targetNotReady(dependencies_.claims.claimFailureReason(target.kind));
  try {
    tearDownInjection(on);
    // What the platform configuration records of an emulator asks adb for its serial: asked
    // here, off the main executor, where there is a worker.
    std::optional<std::string> serial;
    if (on == On::worker && target.kind == Kind::androidEmulator) serial = emulatorSerial(target.key);
    onMain(on, [&] {
      releaseDroppedTarget();
      dependencies_.applyActiveTarget(target, serial);
    });
    if (installInjector) {
      // A custom installer works on the window's state: on the main executor.
      onMain(on, [&] { installInjector(target); });
    } else {
      installDefaultInjector(target, on);
    }
    if (target.kind != Kind::physicalDevice) {
      bindFrameStream(target, on);
      waitForPreview(on);
    }
  } catch (...) {
    // A failed installer, or a neighbour failing anywhere after the claim, leaves nothing
    // bound and no claim held. The claims go back once the agent started for the target has
    // stopped: another window may bind the device as soon as they are free.
    std::shared_ptr<agent_device::AgentLifecycleService> stopping;
    try {
      onMain(on, [&] {
        try {
          tearDownInjection(On::main, on == On::worker ? &stopping : nullptr);
        } catch (const std::exception& error) {
          // The first failure is the one to report; the claims are given back all the same.
          base::log(base::LogLevel::error, base::LogTag::ActiveTarget,
                    "ActiveTargetCoordinator", std::string("teardown after a failed activation failed: ") + error.what());
        }
        setCurrent(std::nullopt);
      });
    } catch (const std::exception& error) {
      // Only when the window closes meanwhile: nothing is left to bind to.
      base::log(base::LogLevel::warn, base::LogTag::ActiveTarget,
                "ActiveTargetCoordinator", std::string("clean-up after a failed activation skipped: ") + error.what());
    }
    if (stopping) stopAgent(*stopping);
    std::vector<Target> held{target};
    if (previous) held.push_back(*previous);
    releaseClaims(on, held);
    throw;
  }
  onMain(on, [&] {
    if (previous && previous->key != target.key) dependencies_.claims.release(previous->kind, previous->key);
    setCurrent(target);
  });
}

void ActiveTargetCoordinator::deactivate() {
  if (activatingOffMain_) {
    // The worker binds the target first; the activation's end then deactivates.
    deactivateAfterActivation_ = true;
    return;
  }
  if (!current_) {
    tearDownInjection();
    releaseDroppedTarget();
    return;
  }
  const Target taken = *takeCurrent();
  tearDownInjection();
  dependencies_.claims.release(taken.kind, taken.key);
}

void ActiveTargetCoordinator::deactivateAsync(std::function<void()> done) {
  if (!done) done = [] {};
  if (activatingOffMain_) {
    deactivateAfterActivation_ = true;
    return done();
  }
  // The state changes at once: the next activation finds nothing bound. The agent's stop, the
  // one slow part, follows on the worker, and the claim goes back only once the agent has
  // stopped, so that no other window binds the device while this one's agent still runs on it.
  std::shared_ptr<agent_device::AgentLifecycleService> stopping;
  std::optional<Target> taken = takeCurrent();
  // A drop whose teardown is still to run is done here: its target is the one to give back.
  if (!taken && droppedTarget_) taken = *std::exchange(droppedTarget_, std::nullopt);
  tearDownInjection(On::main, &stopping);
  if (!stopping) {
    if (taken) dependencies_.claims.release(taken->kind, taken->key);
    return done();
  }
  work_->post([this, stopping, taken, done = std::move(done)]() mutable {
    stopAgent(*stopping);
    if (taken) releaseClaims(On::worker, {*taken});
    dependencies_.mainExecutor.post([alive = lifetime_.watch(), done = std::move(done)] {
      if (alive) done();
    });
  });
}

void ActiveTargetCoordinator::stopAgent(agent_device::AgentLifecycleService& service) {
  try {
    service.stop();
  } catch (const std::exception& error) {
    // The claims are given back all the same: the agent's own lifecycle reports its failure.
    base::log(base::LogLevel::error, base::LogTag::ActiveTarget,
              "ActiveTargetCoordinator", std::string("stopping the device agent failed: ") + error.what());
  }
}

void ActiveTargetCoordinator::releaseClaims(On on, const std::vector<Target>& targets) {
  auto release = [&] {
    for (const auto& target : targets) dependencies_.claims.release(target.kind, target.key);
  };
  try {
    onMain(on, release);
  } catch (const AutomationError&) {
    if (!mainLoop_.isClosed()) throw;
    // The coordinator is ending: its destructor holds the main loop while it waits for this
    // worker, so the claims are given back from here rather than kept.
    release();
  }
}

void ActiveTargetCoordinator::install(const std::shared_ptr<EventInjector>& injector) {
  dependencies_.com.setEventInjector(injector);
  dependencies_.router.eventInjector = injector;
}

void ActiveTargetCoordinator::tearDownInjection(On on, std::shared_ptr<agent_device::AgentLifecycleService>* stopLater) {
  std::shared_ptr<agent_device::AgentLifecycleService> stopping;
  auto unbind = [&] {
    if (auto* adb = dynamic_cast<ADBEventInjector*>(dependencies_.com.eventInjector().get())) adb->unbind();
    dependencies_.capture.unbindDirectSource();
    dependencies_.router.clearCaches();
    install(std::make_shared<NoOpEventInjector>());
  };
  onMain(on, [&] {
    screencapsPolled_ = false;
    dependencies_.com.resetForTargetSwitch();
    if (auto* preview = dependencies_.preview ? dependencies_.preview() : nullptr) preview->cancelScreenshotPolling();
    // An agent that is still starting, waiting for an unlock or failed keeps its own lifecycle.
    if (auto service = dependencies_.com.agentLifecycleService()) {
      if (service->state().kind == agent_device::AgentLifecycleService::AgentState::Kind::running &&
          service->webSocketClient().state().kind == ConnectionKind::connected)
        stopping = service;
    }
    // A caller that stops the agent later changes the window's state at once.
    if (!stopping || stopLater) unbind();
  });
  if (!stopping) return;
  if (stopLater) {
    *stopLater = std::move(stopping);
    return;
  }
  // The agent's shutdown waits for its runner: off the main executor where there is a worker.
  stopAgent(*stopping);
  onMain(on, unbind);
}

std::optional<std::string> ActiveTargetCoordinator::emulatorSerial(const std::string& avdName) {
  if (auto serial = dependencies_.emulators.serialForAVD(avdName)) return serial;
  return dependencies_.emulators.firstRunningEmulatorSerial();
}

void ActiveTargetCoordinator::bindFrameStream(const Target& target, On on) {
  // A stream that fails to start is the capture service's to retry; binding never fails.
  switch (target.kind) {
    case Kind::physicalDevice:
      return;
    case Kind::simulator:
      onMain(on, [&] {
        dependencies_.capture.bindDirectSource(target.key,
                                               [make = dependencies_.makeSimulatorFrameSource, udid = target.key] {
                                                 return make(udid, streamFramesPerSecond);
                                               });
      });
      return;
    case Kind::androidEmulator: {
      // A stream that cannot start would only fail and be retried while the screencaps come.
      bool polled = false;
      onMain(on, [&] {
        polled = dependencies_.pollsScreencaps && dependencies_.pollsScreencaps(target);
        if (polled) screencapsPolled_ = true;
      });
      if (polled) return;
      auto serial = emulatorSerial(target.key);
      if (!serial) return;
      onMain(on, [&] {
        dependencies_.capture.bindDirectSource(target.key,
                                               [make = dependencies_.makeEmulatorFrameSource, serial = *serial] {
                                                 return make(serial, streamFramesPerSecond);
                                               });
      });
      return;
    }
  }
}

// An activation waits up to 10 seconds, in polls of 0.2 seconds, for the preview to show the
// new target's stream, so that a run starts on a screen a person can see. The preview learns of
// the stream from the capture service on the main loop. From the worker each poll asks the main
// loop, which runs meanwhile. An activation on the main loop blocks it: the wait can only see
// the stream through a pause that runs the loop's pending work. Without one a sleep would wait
// on a condition that cannot change meanwhile (a real emulator's first frame comes about a
// second after its stream server starts, yet would reach the preview only after the wait), so
// a preview not connected already is not waited for: its stream comes up after the activation,
// and the steps read an emulator's screen through adb, not from the stream.
void ActiveTargetCoordinator::waitForPreview(On on) {
  auto preview = [this] { return dependencies_.preview ? dependencies_.preview() : nullptr; };
  bool shown = false;
  onMain(on, [&] { shown = preview() != nullptr; });
  if (!shown) return;
  const auto started = base::RunStages::Clock::now();
  auto connected = [&] {
    bool up = false;
    onMain(on, [&] {
      auto* model = preview();
      up = model && model->isSimulatorConnected();
    });
    return up;
  };
  if (on == On::main && !connected() && !dependencies_.pauseForPreview) {
    return base::RunStages::markSince(base::LogTag::ActiveTarget, "stream not awaited", started,
                                      "its frames reach the preview once the binding returns");
  }
  const base::Date deadline = dependencies_.clock.now() + previewWait;
  for (;;) {
    if (connected()) return base::RunStages::markSince(base::LogTag::ActiveTarget, "stream up", started);
    if (dependencies_.clock.now() >= deadline || waits_.isCancelled()) {
      return base::RunStages::markSince(base::LogTag::ActiveTarget, "stream given up", started,
                                        "no frame within the preview's wait");
    }
    if (on == On::main) {
      dependencies_.pauseForPreview(previewPoll);
    } else if (!dependencies_.clock.sleepFor(previewPoll, waits_)) {
      return;
    }
  }
}

bool ActiveTargetCoordinator::isStreamBoundTo(const Target& target) const {
  const auto binding = dependencies_.capture.binding();
  return binding.hasSource && binding.targetKey == target.key;
}

bool ActiveTargetCoordinator::hasFramesFor(const Target& target) const {
  return target.kind == Kind::physicalDevice || screencapsPolled_ || isStreamBoundTo(target);
}

void ActiveTargetCoordinator::validateActiveInjector(EventInjector& injector, bool probeReachability) {
  const InjectorIdentity actual = injector.identity();
  // Called from the engine's thread: one snapshot, as the main executor may rebind meanwhile.
  const std::optional<Target> current = currentSnapshot();
  if (!current) {
    if (!actual.isUnbound())
      throw AutomationError::injectorMismatch("a bound active target",
                                              actual.description() + " injector installed with no active target");
    assertRealInjector(injector, "active injector", probeReachability);
    return;
  }
  const Target target = *current;
  const InjectorIdentity expected = expectedIdentity(target);
  if (actual != expected) throw AutomationError::injectorMismatch(expected.description(), actual.description());
  if (!dependencies_.claims.isHeld(target.kind, target.key))
    throw AutomationError::targetNotReady("active-target claim for " + expected.description() + " is no longer held");
  assertRealInjector(injector, expected.description(), probeReachability);
  // At once, also while the capture service restarts the stream: the step fails on this ground
  // rather than waiting out a restart the check cannot tell will end.
  if (!hasFramesFor(target)) throw AutomationError::targetNotReady("direct capture stream not bound to the active target");
}

void ActiveTargetCoordinator::assertRealInjector(EventInjector& injector, const std::string& label,
                                                 bool probeReachability) {
  if (auto* agent = dynamic_cast<AgentBackedInjector*>(&injector)) {
    const base::Date deadline = dependencies_.clock.now() + agentConnectionWait;
    for (;;) {
      if (agent->client().state().kind == ConnectionKind::connected) return;
      if (dependencies_.clock.now() >= deadline || !dependencies_.clock.sleepFor(agentConnectionPoll, waits_))
        throw AutomationError::targetNotReady("XCUITest agent not connected for " + label);
    }
  }
  if (auto* adb = dynamic_cast<ADBBackedInjector*>(&injector)) {
    if (!adb->deviceScreenSize()) throw AutomationError::targetNotReady("ADB injector not ready for " + label);
    if (probeReachability && !adb->isDeviceReachable())
      throw AutomationError::targetNotReady("emulator for " + label + " is not reachable (adb get-state)");
    return;
  }
  throw AutomationError::targetNotReady("no real event injector for " + label);
}

void ActiveTargetCoordinator::reestablish() {
  if (activatingOffMain_) {
    // As at a sleep during an activation, the activation is left alone: a drop now would tear
    // down what its worker is binding.
    base::log(base::LogLevel::info, base::LogTag::ActiveTarget,
              "ActiveTargetCoordinator", "re-establishing skipped: an activation is under way");
    return;
  }
  if (onReconnectingChanged) onReconnectingChanged(true);
  dependencies_.capture.unbindForReconnect();
  std::optional<Target> taken = takeCurrent();
  // A second drop before the first one's teardown ran finds nothing bound: the first one's
  // target is still the one to release.
  if (!droppedTarget_ || taken) droppedTarget_ = taken;
  const int generation = ++dropGeneration_;
  dependencies_.mainExecutor.post([this, weak = lifetime_.watch(), generation] {
    if (!weak || generation != dropGeneration_ || !droppedTarget_) return;
    tearDownInjection();
    releaseDroppedTarget();
  });
}

void ActiveTargetCoordinator::releaseDroppedTarget() {
  // An activation or deactivation that comes before the posted teardown of a drop does that
  // teardown itself, so the late task cannot tear down the target bound meanwhile.
  if (!droppedTarget_) return;
  const std::optional<Target> taken = *std::exchange(droppedTarget_, std::nullopt);
  if (taken) dependencies_.claims.release(taken->kind, taken->key);
}

void ActiveTargetCoordinator::endReconnecting() {
  if (onReconnectingChanged) onReconnectingChanged(false);
}

std::optional<platform::ActiveTarget> ActiveTargetCoordinator::currentSnapshot() const {
  std::lock_guard lock(currentMutex_);
  return current_;
}

void ActiveTargetCoordinator::setCurrent(std::optional<Target> target) {
  std::lock_guard lock(currentMutex_);
  current_ = std::move(target);
}

std::optional<platform::ActiveTarget> ActiveTargetCoordinator::takeCurrent() {
  std::lock_guard lock(currentMutex_);
  return std::exchange(current_, std::nullopt);
}

namespace {

// Each way of not binding says why: a target missing after a wake is otherwise a mystery.
void wakeSkipped(const std::string& why) {
  base::log(base::LogLevel::info, base::LogTag::ActiveTarget,
            "ActiveTargetCoordinator", "wake re-activation skipped: " + why);
}

}  // namespace

void ActiveTargetCoordinator::resumeAfterWake(std::function<void()> done) {
  if (!done) done = [] {};
  if (isActivating_) {
    wakeSkipped("an activation is already under way");
    return done();
  }
  auto end = [this, &done] {
    endReconnecting();
    done();
  };
  if (current_) {
    wakeSkipped(expectedIdentity(*current_).description() + " is already bound");
    return end();
  }
  if (dependencies_.isTestRunActiveHere()) {
    wakeSkipped("a test run holds this window's target");
    return end();
  }
  if (resuming_) {
    // One re-activation at a time: the one under way binds the same default target.
    wakeSkipped("a re-activation after a wake is already under way");
    return done();
  }
  resuming_ = true;
  done = [this, done = std::move(done)] {
    resuming_ = false;
    done();
  };
  // The device listings, the activations and the pauses between them run off the main loop.
  defaultTargetAsync([this, done = std::move(done)](std::optional<Target> target) mutable {
    if (!target) {
      wakeSkipped("no default target: no single running emulator, no booted simulator and no mirrored iPhone");
      endReconnecting();
      return done();
    }
    wakeAttempt(*target, 1, std::move(done));
  });
}

void ActiveTargetCoordinator::wakeAttempt(const Target& target, int attempt, std::function<void()> done) {
  if (isActivating_) {
    // Another activation began during the pause: it is left alone, and its target is the one
    // the window asked for.
    wakeSkipped("an activation began between the attempts");
    endReconnecting();
    return done();
  }
  activateAsync(target, 0, [this, target, attempt, done = std::move(done)](std::exception_ptr failure) mutable {
    if (!failure && !hasFramesFor(target))
      failure = std::make_exception_ptr(AutomationError::targetNotReady("direct capture stream did not come up"));
    if (!failure) {
      endReconnecting();
      return done();
    }
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      // Every failure only asks for another attempt; the last one ends the reconnection.
      base::log(base::LogLevel::warn, base::LogTag::ActiveTarget,
                "ActiveTargetCoordinator", "wake re-activation attempt " + std::to_string(attempt) + " of " +
                    std::to_string(wakeAttempts) + " for " + expectedIdentity(target).description() +
                    " failed: " + error.what());
    } catch (...) {
    }
    deactivateAsync([this, target, attempt, done = std::move(done)]() mutable {
      if (attempt == wakeAttempts) {
        endReconnecting();
        return done();
      }
      work_->post([this, target, attempt, done = std::move(done)]() mutable {
        const bool paused = dependencies_.clock.sleepFor(wakeAttemptPause, waits_);
        dependencies_.mainExecutor.post([this, alive = lifetime_.watch(), paused, target, attempt,
                                         done = std::move(done)]() mutable {
          if (!alive) return;
          if (!paused) {
            endReconnecting();
            return done();
          }
          wakeAttempt(target, attempt + 1, std::move(done));
        });
      });
    });
  });
}

}  // namespace quarnel::injection
