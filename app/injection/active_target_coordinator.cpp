#include "app/injection/active_target_coordinator.hpp"

#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"

#include <condition_variable>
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

template <typename T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  for (auto& item : from) to.push_back(std::move(item));
  from.clear();
}

}  // namespace

// A teardown that has not ended: a drop whose posted task has not run yet, or a teardown whose
// agent stops on the worker while the injector and the stream stay bound until it has stopped.
// The command center keeps one agent service for all its activations, so a stop that ran once a
// later activation had started the agent again would stop that target's agent, and steps after
// it that ran then would unbind that target. Every activation and deactivation begins with a
// teardown of its own, which takes the pending one over: it cancels the stop if the worker has
// not begun it, else waits for that stop to end; the pending one's later steps are skipped, and
// the later teardown unbinds, gives the claims back and sends the answers itself.
struct ActiveTargetCoordinator::PendingTeardown {
  enum class Stop { waiting, running, ended, cancelled };

  // Main executor only.
  Handover owed;
  bool takenOver = false;

  // The worker's: false when a later teardown has taken the stop over.
  bool beginStop() {
    std::lock_guard lock(mutex);
    if (stop != Stop::waiting) return false;
    stop = Stop::running;
    return true;
  }
  void endStop() {
    {
      std::lock_guard lock(mutex);
      stop = Stop::ended;
    }
    changed.notify_all();
  }
  // A later teardown's: cancels a stop the worker has not begun; true while one is under way.
  bool cancelUnlessRunning() {
    std::lock_guard lock(mutex);
    if (stop == Stop::waiting) stop = Stop::cancelled;
    return stop == Stop::running;
  }
  // The stop under way needs nothing of the main executor, so the main executor may wait here.
  void awaitStop() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stop != Stop::running; });
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  Stop stop = Stop::waiting;
};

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
    // Moved, so that only the main executor holds the failure and lets it go.
    dependencies_.mainExecutor.post([this, alive = lifetime_.watch(), failure = std::move(failure),
                                     done = std::move(done)]() mutable {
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
  // What the teardown takes over from a drop or a deactivation that had not ended.
  Handover earlier;
  try {
    tearDownInjection(on, earlier);
    // What the platform configuration records of an emulator asks adb for its serial: asked
    // here, off the main executor, where there is a worker.
    std::optional<std::string> serial;
    if (on == On::worker && target.kind == Kind::androidEmulator) serial = emulatorSerial(target.key);
    onMain(on, [&] {
      settle(earlier);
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
    try {
      tearDownInjection(on, earlier);
    } catch (const std::exception& error) {
      // The first failure is the one to report; the claims are given back all the same.
      base::log(base::LogLevel::error, base::LogTag::ActiveTarget,
                "ActiveTargetCoordinator", std::string("teardown after a failed activation failed: ") + error.what());
    }
    try {
      onMain(on, [&] { setCurrent(std::nullopt); });
    } catch (const std::exception& error) {
      // Only when the window closes meanwhile: nothing is left to bind to.
      base::log(base::LogLevel::warn, base::LogTag::ActiveTarget,
                "ActiveTargetCoordinator", std::string("clean-up after a failed activation skipped: ") + error.what());
    }
    std::vector<Target> held{target};
    if (previous) held.push_back(*previous);
    append(held, std::move(earlier.claims));
    releaseClaims(on, held);
    for (auto& done : earlier.done) {
      dependencies_.mainExecutor.post([alive = lifetime_.watch(), done = std::move(done)] {
        if (alive) done();
      });
    }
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
  const std::optional<Target> taken = takeCurrent();
  // A drop or deactivation that had not ended is done here: its target is given back too.
  Handover earlier;
  tearDownInjection(On::main, earlier);
  if (taken) dependencies_.claims.release(taken->kind, taken->key);
  settle(earlier);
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
  Handover owed;
  if (auto taken = takeCurrent()) owed.claims.push_back(*taken);
  owed.done.push_back(std::move(done));
  tearDownLater(std::move(owed));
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

std::shared_ptr<ActiveTargetCoordinator::PendingTeardown> ActiveTargetCoordinator::beginTeardown(Handover& earlier) {
  screencapsPolled_ = false;
  dependencies_.com.resetForTargetSwitch();
  if (auto* preview = dependencies_.preview ? dependencies_.preview() : nullptr) preview->cancelScreenshotPolling();
  auto taken = std::exchange(pending_, nullptr);
  if (!taken) return nullptr;
  taken->takenOver = true;
  append(earlier.claims, std::move(taken->owed.claims));
  append(earlier.done, std::move(taken->owed.done));
  return taken->cancelUnlessRunning() ? taken : nullptr;
}

std::shared_ptr<agent_device::AgentLifecycleService> ActiveTargetCoordinator::agentToStop() {
  // An agent that is still starting, waiting for an unlock or failed keeps its own lifecycle.
  auto service = dependencies_.com.agentLifecycleService();
  if (service && service->state().kind == agent_device::AgentLifecycleService::AgentState::Kind::running &&
      service->webSocketClient().state().kind == ConnectionKind::connected)
    return service;
  return nullptr;
}

void ActiveTargetCoordinator::unbindInjection() {
  if (auto* adb = dynamic_cast<ADBEventInjector*>(dependencies_.com.eventInjector().get())) adb->unbind();
  dependencies_.capture.unbindDirectSource();
  dependencies_.router.clearCaches();
  install(std::make_shared<NoOpEventInjector>());
}

void ActiveTargetCoordinator::tearDownInjection(On on, Handover& earlier) {
  std::shared_ptr<PendingTeardown> stillStopping;
  std::shared_ptr<agent_device::AgentLifecycleService> stopping;
  auto decide = [&] {
    stopping = agentToStop();
    if (!stopping) unbindInjection();
  };
  onMain(on, [&] {
    stillStopping = beginTeardown(earlier);
    if (!stillStopping) decide();
  });
  if (stillStopping) {
    // Only on the main executor: the worker runs one task at a time, so from there an earlier
    // stop has either ended or was cancelled. The agent that stop is ending must be down before
    // this teardown decides on it, and before an activation starts it again.
    stillStopping->awaitStop();
    onMain(on, decide);
  }
  if (!stopping) return;
  // The agent's shutdown waits for its runner: off the main executor where there is a worker.
  stopAgent(*stopping);
  onMain(on, [&] { unbindInjection(); });
}

void ActiveTargetCoordinator::tearDownLater(Handover owed) {
  Handover earlier;
  const auto stillStopping = beginTeardown(earlier);
  append(earlier.claims, std::move(owed.claims));
  append(earlier.done, std::move(owed.done));
  const auto stopping = agentToStop();
  auto teardown = std::make_shared<PendingTeardown>();
  teardown->owed = std::move(earlier);
  pending_ = teardown;
  if (!stopping && !stillStopping) return finishTeardown(teardown);
  // The injector and the stream stay bound until the agent has stopped. After an earlier stop
  // still under way, as the worker runs its tasks in turn.
  work_->post([this, teardown, stopping] {
    if (teardown->beginStop()) {
      if (stopping) stopAgent(*stopping);
      teardown->endStop();
    }
    try {
      onMain(On::worker, [&] { finishTeardown(teardown); });
    } catch (const std::exception& error) {
      if (!mainLoop_.isClosed()) {
        base::log(base::LogLevel::error, base::LogTag::ActiveTarget,
                  "ActiveTargetCoordinator", std::string("teardown after the agent's stop failed: ") + error.what());
        return;
      }
      // The coordinator is ending: its destructor holds the main loop while it waits for this
      // worker, so the claims are given back from here rather than kept.
      if (!teardown->takenOver) {
        for (const auto& target : teardown->owed.claims) dependencies_.claims.release(target.kind, target.key);
      }
    }
  });
}

void ActiveTargetCoordinator::finishTeardown(const std::shared_ptr<PendingTeardown>& teardown) {
  // A later teardown took it over: that one unbinds what it binds over, and settles.
  if (teardown->takenOver) return;
  pending_ = nullptr;
  Handover owed = std::move(teardown->owed);
  try {
    unbindInjection();
  } catch (...) {
    // The claims go back and the answers come all the same.
    for (const auto& target : owed.claims) dependencies_.claims.release(target.kind, target.key);
    for (auto& done : owed.done) done();
    throw;
  }
  for (const auto& target : owed.claims) dependencies_.claims.release(target.kind, target.key);
  for (auto& done : owed.done) done();
}

void ActiveTargetCoordinator::settle(Handover& earlier) {
  for (const auto& target : earlier.claims) dependencies_.claims.release(target.kind, target.key);
  earlier.claims.clear();
  // Answered once the present work is done: an answer may start more.
  for (auto& done : earlier.done) {
    dependencies_.mainExecutor.post([alive = lifetime_.watch(), done = std::move(done)] {
      if (alive) done();
    });
  }
  earlier.done.clear();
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

void ActiveTargetCoordinator::reestablish(std::function<void()> done) {
  if (!done) done = [] {};
  if (activatingOffMain_) {
    // As at a sleep during an activation, the activation is left alone: a drop now would tear
    // down what its worker is binding.
    base::log(base::LogLevel::info, base::LogTag::ActiveTarget,
              "ActiveTargetCoordinator", "re-establishing skipped: an activation is under way");
    return done();
  }
  if (onReconnectingChanged) onReconnectingChanged(true);
  dependencies_.capture.unbindForReconnect();
  const std::optional<Target> taken = takeCurrent();
  if (pending_) {
    // A teardown that has not ended is this drop's too: nothing was bound since it began.
    if (taken) pending_->owed.claims.push_back(*taken);
    pending_->owed.done.push_back(std::move(done));
    return;
  }
  // Recorded at once: an activation or deactivation that comes before the posted task does the
  // drop's teardown itself, gives its claim back and answers, so the late task cannot tear down
  // the target bound meanwhile.
  auto drop = std::make_shared<PendingTeardown>();
  if (taken) drop->owed.claims.push_back(*taken);
  drop->owed.done.push_back(std::move(done));
  pending_ = drop;
  dependencies_.mainExecutor.post([this, alive = lifetime_.watch(), drop] {
    if (!alive || drop->takenOver) return;
    pending_ = nullptr;
    tearDownLater(std::move(drop->owed));
  });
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
