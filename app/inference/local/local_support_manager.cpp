/*
 * Keeps the switches, status and setup of two local engines, Ollama and Claude, and publishes them
 * as one LocalSupportState. Public calls only post work: switches and re-checks go to worker_,
 * while long setup and resume runs go to setup_. Both queues change state_ through update, which
 * edits it under mutex_ and posts a copy to the main executor for observers. The switches are also
 * kept in UserDefaults, and the setup reads them there, so a switch is stored before the work that
 * depends on it is posted. Blocking engine calls take stop_, which the destructor cancels.
 */
#include "app/inference/local/local_support_manager.hpp"

#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::inference {

namespace {

using Stage = LocalSetupStage;
using StageKind = LocalSetupStage::Kind;

// A switch that was never stored reads as off.
bool storedSwitch(const char* key) { return base::UserDefaults::standard().boolean(key).value_or(false); }

// Gives a failure some text to show even when the exception carries none.
std::string messageOf(const std::exception& error) {
  std::string text = error.what();
  return text.empty() ? "Setup failed." : text;
}

constexpr const char* kNotEligible = "This machine doesn't meet the on-device requirements.";
constexpr const char* kClaudeMissing = "Claude Code isn't installed on this machine.";
constexpr const char* kRuntimeDidNotStart = "Ollama didn't start \xE2\x80\x94 try opening it once manually.";

}  // namespace

// The stages in which a setup is under way. doResumeOnLaunch stays away while one of them stands.
bool LocalSetupStage::isBusy() const {
  return kind == StageKind::downloadingModel || kind == StageKind::checking || kind == StageKind::installingRuntime ||
         kind == StageKind::startingRuntime;
}

// The queues are made last, so no task can run before the state and the observable exist; that is
// also why state_ can be filled here without the lock.
LocalSupportManager::LocalSupportManager(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.engine) throw Error("LocalSupportManager needs the Ollama engine");
  if (!deps_.claudeEngine) throw Error("LocalSupportManager needs the Claude engine");
  if (!deps_.registry) throw Error("LocalSupportManager needs the local model registry");
  if (!deps_.hardware) throw Error("LocalSupportManager needs the hardware facts");
  if (!deps_.mainExecutor) throw Error("LocalSupportManager needs the main executor");
  state_.isEnabled = storedSwitch(kLocalSupportEnabledKey);
  state_.isOllamaEnabled = storedSwitch(kLocalSupportOllamaEnabledKey);
  state_.isClaudeEnabled = storedSwitch(kLocalSupportClaudeEnabledKey);
  // Measured against kMinimumRamGB alone, as the manifest that may ask for more has to be fetched
  // first. doRefreshStatus repeats the check with the manifest's figure.
  auto capability = LocalSupportCapability::detect(kMinimumRamGB, *deps_.hardware);
  state_.capability = capability;
  published_ = std::make_shared<base::Observable<LocalSupportState>>(state_);
  applyCapability(capability);
  published_->set(snapshot());  // made before anyone observes it: no hop needed
  worker_ = std::make_unique<base::SerialQueue>("LocalSupportManager");
  setup_ = std::make_unique<base::SerialQueue>("LocalSupportManager setup");
}

LocalSupportManager::~LocalSupportManager() {
  // The order matters. Cancelling first cuts short the engine calls that take stop_, so the queues
  // end sooner. worker_ goes before setup_ because its tasks post to setup_, which must still
  // exist while they finish.
  stop_.cancel();
  worker_.reset();
  setup_.reset();
}

// Returns a copy, so a caller can read several fields that belong together without holding the
// lock. It is already old once another queue calls update, so code reads it again after a step
// that may change the state.
LocalSupportState LocalSupportManager::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

template <class Change>
void LocalSupportManager::update(Change change) {
  // Change runs while mutex_ is held, so callers pass plain edits of the state. It has finished
  // when update returns, which is why their lambdas may capture locals by reference; only the
  // posted task outlives the call.
  LocalSupportState copy;
  {
    std::lock_guard lock(mutex_);
    change(state_);
    copy = state_;
  }
  // The posted task holds neither the manager nor a strong reference to the observable, so it does
  // nothing if it runs after both are gone.
  std::weak_ptr<base::Observable<LocalSupportState>> target = published_;
  deps_.mainExecutor->post([target, copy = std::move(copy)]() mutable {
    if (auto observable = target.lock()) observable->set(std::move(copy));
  });
}

// A failed write is logged and goes no further, so the caller still changes the state in memory
// and the switch works until the process ends.
void LocalSupportManager::writeSwitch(const char* key, bool on) {
  try {
    base::UserDefaults::standard().setBoolean(key, on);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::error, base::LogTag::InferenceClient,
              "LocalSupportManager", std::string("Could not store a switch: ") + error.what());
  }
}

void LocalSupportManager::waitUntilIdle() {
  // A switch may hand the setup on; the setup hands nothing back.
  worker_->waitUntilIdle();
  setup_->waitUntilIdle();
}

// Resume and setup share setup_, so they run one after the other and don't download the same
// models side by side. The switches use worker_ and stay responsive during a long download.
void LocalSupportManager::resumeOnLaunch() { setup_->post([this] { doResumeOnLaunch(); }); }
void LocalSupportManager::refreshStatus() { worker_->post([this] { doRefreshStatus(); }); }
void LocalSupportManager::setEnabled(bool on) { worker_->post([this, on] { doSetEnabled(on); }); }
void LocalSupportManager::setOllamaEnabled(bool on) { worker_->post([this, on] { doSetOllamaEnabled(on); }); }
void LocalSupportManager::setClaudeEnabled(bool on) { worker_->post([this, on] { doSetClaudeEnabled(on); }); }
void LocalSupportManager::runOllamaSetup() { setup_->post([this] { doRunOllamaSetup(); }); }
void LocalSupportManager::refreshClaudeStatus(ClaudeCheck mode) { worker_->post([this, mode] { doRefreshClaudeStatus(mode); }); }

// --- Capability and status ---------------------------------------------------------------------

void LocalSupportManager::applyCapability(const LocalSupportCapability& capability) {
  // Switches Ollama off when the machine falls short. If Claude is on, the main switch stays on
  // for it; if Claude is off, nothing would be left to run, so the main switch and the setup stage
  // are reset too. A machine that qualifies, or a switch already off, changes nothing.
  auto current = snapshot();
  if (!current.isEnabled || !current.isOllamaEnabled || capability.isEligible()) return;
  bool bothOff = !current.isClaudeEnabled;
  writeSwitch(kLocalSupportOllamaEnabledKey, false);
  if (bothOff) writeSwitch(kLocalSupportEnabledKey, false);
  auto apply = [&](LocalSupportState& state) {
    state.isOllamaEnabled = false;
    state.lastError = capability.ineligibilityReason();
    if (bothOff) {
      state.isEnabled = false;
      state.setupStage = Stage::of(StageKind::idle);
    }
  };
  if (!published_) {  // still in the constructor
    std::lock_guard lock(mutex_);
    apply(state_);
    return;
  }
  update(apply);
}

// For callers that can go on without a manifest or give up silently. doRunOllamaSetup fetches it
// directly instead, so that the failure reaches the user.
std::optional<LocalModelsManifest> LocalSupportManager::fetchManifestQuietly() {
  try {
    return deps_.registry->fetchManifest(LocalModelRegistry::kManifestPack, stop_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void LocalSupportManager::doRefreshStatus() {
  auto manifest = fetchManifestQuietly();
  // The manifest can raise the requirement but not lower it below kMinimumRamGB, which also stands
  // in when the fetch failed.
  std::int64_t required = manifest ? std::max(manifest->minRamGB, kMinimumRamGB) : kMinimumRamGB;
  auto capability = LocalSupportCapability::detect(required, *deps_.hardware);
  update([&](LocalSupportState& state) {
    // A failed fetch empties the list, so the ready stage can't be set further down in this pass.
    state.models = manifest ? manifest->models : std::vector<LocalModelInfo>{};
    state.capability = capability;
  });
  applyCapability(capability);
  doRefreshClaudeStatus(ClaudeCheck::passive);
  // Read again because applyCapability may just have switched Ollama off.
  auto current = snapshot();
  if (!current.isEnabled || !current.isOllamaEnabled) return;
  refreshReadyModels();
  if (!deps_.engine->isAvailable(stop_)) return;
  current = snapshot();
  // readyModels is filled only from names in models, so equal sizes mean that each listed model is
  // installed, provided the names are distinct. The test for an empty list keeps 0 == 0 from
  // counting as ready.
  if (!current.models.empty() && current.readyModels.size() == current.models.size()) {
    update([](LocalSupportState& state) { state.setupStage = Stage::of(StageKind::ready); });
  }
}

void LocalSupportManager::refreshReadyModels() {
  // With the runtime down nothing can be served, so no model counts as ready even if its files are
  // on disk.
  if (!deps_.engine->isAvailable(stop_)) {
    update([](LocalSupportState& state) { state.readyModels.clear(); });
    return;
  }
  auto installed = deps_.engine->listModels(stop_);
  update([&](LocalSupportState& state) {
    state.readyModels.clear();
    // Goes by the list in the state, under the same lock as the change, so readyModels matches the
    // models published with it. The engine is asked by ollamaModel, but the set holds the model
    // name.
    for (const auto& model : state.models) {
      if (installed.contains(model.ollamaModel)) state.readyModels.insert(model.model);
    }
  });
}

// Starts an installed runtime but doesn't install one; false means it is absent or didn't answer
// in time.
bool LocalSupportManager::ensureRuntimeRunning() {
  if (deps_.engine->isAvailable(stop_)) return true;
  if (!deps_.engine->isInstalled()) return false;
  try {
    deps_.engine->launchRuntime();
  } catch (const std::exception& error) {
    // Perhaps it is starting already; the wait below tells.
    base::log(base::LogLevel::info, base::LogTag::InferenceClient,
              "LocalSupportManager", std::string("Runtime launch failed: ") + error.what());
  }
  // Waits up to a minute, and takes stop_ so that shutting down need not sit out the full wait.
  return deps_.engine->waitUntilReady(std::chrono::seconds(60), stop_);
}

void LocalSupportManager::pull(const LocalModelInfo& model) {
  // Shows the model at 0 before the first progress report arrives. What pullModel throws passes to
  // the caller: the setup ends with it, while the resume logs it and tries the next model.
  update([&](LocalSupportState& state) { state.setupStage = Stage::downloading(model.displayName, 0); });
  deps_.engine->pullModel(
      model.ollamaModel,
      [this, name = model.displayName](double fraction) {
        update([&](LocalSupportState& state) { state.setupStage = Stage::downloading(name, fraction); });
      },
      stop_);
}

// --- The on-device setup -----------------------------------------------------------------------

void LocalSupportManager::doRunOllamaSetup() {
  // Reads the stored switches, not the state, because this run may have waited in the queue and
  // been switched off meanwhile.
  if (!storedSwitch(kLocalSupportEnabledKey) || !storedSwitch(kLocalSupportOllamaEnabledKey)) return;
  auto fail = [&](const std::string& message) {
    update([&](LocalSupportState& state) {
      state.setupStage = Stage::failedWith(message);
      state.lastError = message;
    });
  };
  update([](LocalSupportState& state) {
    state.lastError.reset();
    state.setupStage = Stage::of(StageKind::checking);
  });
  try {
    auto manifest = deps_.registry->fetchManifest(LocalModelRegistry::kManifestPack, stop_);
    update([&](LocalSupportState& state) { state.models = manifest.models; });
    if (!deps_.engine->isAvailable(stop_)) {
      if (!deps_.engine->isInstalled()) {
        update([](LocalSupportState& state) { state.setupStage = Stage::of(StageKind::installingRuntime); });
        deps_.engine->installRuntime(stop_);
      }
      update([](LocalSupportState& state) { state.setupStage = Stage::of(StageKind::startingRuntime); });
      if (!ensureRuntimeRunning()) {
        update([](LocalSupportState& state) { state.setupStage = Stage::failedWith(kRuntimeDidNotStart); });
        return;
      }
    }
    auto installed = deps_.engine->listModels(stop_);
    for (const auto& model : manifest.models) {
      // Only missing models are pulled, so running the setup again after a failure doesn't repeat
      // the finished ones.
      if (!installed.contains(model.ollamaModel)) pull(model);
    }
  } catch (const std::exception& error) {
    fail(messageOf(error));
    return;
  }
  refreshReadyModels();
  // Switched off while it ran: the switch's idle stage stands.
  if (!storedSwitch(kLocalSupportEnabledKey) || !storedSwitch(kLocalSupportOllamaEnabledKey)) return;
  update([](LocalSupportState& state) { state.setupStage = Stage::of(StageKind::ready); });
}

// The quiet counterpart of doRunOllamaSetup for a launch: it doesn't install the runtime, and a
// missing runtime or manifest ends it without a message.
void LocalSupportManager::doResumeOnLaunch() {
  if (!storedSwitch(kLocalSupportEnabledKey) || !storedSwitch(kLocalSupportOllamaEnabledKey)) return;
  if (snapshot().setupStage.isBusy()) return;
  if (!ensureRuntimeRunning()) return;
  auto manifest = fetchManifestQuietly();
  if (!manifest) return;
  update([&](LocalSupportState& state) { state.models = manifest->models; });
  auto installed = deps_.engine->listModels(stop_);
  for (const auto& model : manifest->models) {
    if (installed.contains(model.ollamaModel)) continue;
    try {
      // Each download has its own try, so one that fails doesn't keep the later ones from
      // resuming.
      pull(model);
    } catch (const std::exception& error) {
      base::log(base::LogLevel::info, base::LogTag::InferenceClient,
                "LocalSupportManager", std::string("Resumed download failed: ") + error.what());
    }
  }
  refreshReadyModels();
  auto current = snapshot();
  // With three models listed and one download failed, 2 is not 3 and the stage isn't set to ready.
  if (!current.models.empty() && current.readyModels.size() == current.models.size()) {
    update([](LocalSupportState& state) { state.setupStage = Stage::of(StageKind::ready); });
  }
}

// --- Switches ----------------------------------------------------------------------------------

void LocalSupportManager::doSetEnabled(bool on) {
  // Only the main switch goes off. The Ollama and Claude switches keep their values, so they still
  // hold when it is turned on again.
  if (!on) {
    writeSwitch(kLocalSupportEnabledKey, false);
    update([](LocalSupportState& state) {
      state.isEnabled = false;
      state.setupStage = Stage::of(StageKind::idle);
      state.lastError.reset();
    });
    return;
  }
  if (!snapshot().capability) {
    auto manifest = fetchManifestQuietly();
    std::int64_t required = manifest ? std::max(manifest->minRamGB, kMinimumRamGB) : kMinimumRamGB;
    auto capability = LocalSupportCapability::detect(required, *deps_.hardware);
    update([&](LocalSupportState& state) {
      state.models = manifest ? manifest->models : std::vector<LocalModelInfo>{};
      state.capability = capability;
    });
  }
  auto current = snapshot();
  bool eligible = current.isEligible();
  // Looks for the binary anew, so an install made while the program runs is found.
  bool claudeFound = deps_.claudeEngine->rescanBinary().has_value();
  // One usable engine is enough: a machine too small for the models can still turn this on with
  // Claude alone.
  if (!eligible && !claudeFound) {
    auto reason = current.capability ? current.capability->ineligibilityReason() : std::nullopt;
    writeSwitch(kLocalSupportEnabledKey, false);
    update([&](LocalSupportState& state) {
      state.isEnabled = false;
      state.lastError = reason.value_or(
          "This machine doesn't meet the on-device requirements, and no Claude Code install was found.");
    });
    return;
  }
  // Must be stored before Ollama is turned on below, because doRunOllamaSetup returns at once when
  // it reads this switch as off.
  writeSwitch(kLocalSupportEnabledKey, true);
  update([](LocalSupportState& state) {
    state.isEnabled = true;
    state.lastError.reset();
  });
  auto turnClaudeOn = [this] {
    if (!snapshot().isClaudeEnabled) doSetClaudeEnabled(true);
  };
  // The call comes last in the condition because it has effects: it posts the setup, and true
  // tells that the Claude step has something to follow.
  if (eligible && !snapshot().isOllamaEnabled && doSetOllamaEnabled(true)) {
    // The on-device setup runs to its end before the Claude engine is probed: the Claude step
    // follows it on the setup's own queue, so the switches and re-checks on this queue are
    // not held up meanwhile.
    if (claudeFound) setup_->post(turnClaudeOn);
    return;
  }
  // Reached when no setup was posted, because the machine doesn't qualify or Ollama was already
  // on. There is nothing to wait for, so Claude is turned on right here.
  if (claudeFound) turnClaudeOn();
}

// Returns true only when a setup was posted, which doSetEnabled uses to order the Claude step
// after it.
bool LocalSupportManager::doSetOllamaEnabled(bool on) {
  if (!on) {
    // Stored first, since a setup still running reads this switch at its end to decide whether it
    // may show the ready stage.
    writeSwitch(kLocalSupportOllamaEnabledKey, false);
    update([](LocalSupportState& state) {
      state.isOllamaEnabled = false;
      state.setupStage = Stage::of(StageKind::idle);
    });
    return false;
  }
  auto current = snapshot();
  if (!current.isEligible()) {
    auto reason = current.capability ? current.capability->ineligibilityReason() : std::nullopt;
    // A refusal only sets the error; the stored switch and isOllamaEnabled stay as they were.
    update([&](LocalSupportState& state) { state.lastError = reason.value_or(kNotEligible); });
    return false;
  }
  // Stored before the post below: the setup may start at once on its own thread and would give up
  // on finding the switch off.
  writeSwitch(kLocalSupportOllamaEnabledKey, true);
  update([](LocalSupportState& state) { state.isOllamaEnabled = true; });
  setup_->post([this] { doRunOllamaSetup(); });
  return true;
}

// Runs on worker_ for the user's switch but on setup_ when doSetEnabled chains it after a setup,
// so it may touch the shared state only through update and snapshot.
void LocalSupportManager::doSetClaudeEnabled(bool on) {
  if (!on) {
    writeSwitch(kLocalSupportClaudeEnabledKey, false);
    update([](LocalSupportState& state) { state.isClaudeEnabled = false; });
    return;
  }
  if (!deps_.claudeEngine->rescanBinary()) {
    update([](LocalSupportState& state) {
      state.claudeStatus = {ClaudeEngineStatus::Kind::notInstalled, ""};
      state.lastError = kClaudeMissing;
    });
    return;
  }
  writeSwitch(kLocalSupportClaudeEnabledKey, true);
  update([](LocalSupportState& state) { state.isClaudeEnabled = true; });
  doRefreshClaudeStatus(ClaudeCheck::probe);
  // The probe can still report the tool as not installed after the scan found a binary, and then
  // the switch is taken back. Needing a sign-in or a failed probe leaves it on, with the status
  // telling why.
  if (snapshot().claudeStatus.kind == ClaudeEngineStatus::Kind::notInstalled) {
    writeSwitch(kLocalSupportClaudeEnabledKey, false);
    update([](LocalSupportState& state) { state.isClaudeEnabled = false; });
  }
}

void LocalSupportManager::doRefreshClaudeStatus(ClaudeCheck mode) {
  using Kind = ClaudeEngineStatus::Kind;
  // The passive check stops at the binary and the known cold reason and doesn't probe the sign-in.
  if (mode == ClaudeCheck::passive) {
    if (!deps_.claudeEngine->rescanBinary()) {
      update([](LocalSupportState& state) { state.claudeStatus = {Kind::notInstalled, ""}; });
      return;
    }
    auto cold = deps_.claudeEngine->coldReason();
    update([&](LocalSupportState& state) {
      if (cold) {
        state.claudeStatus = {Kind::cold, *cold};
      } else if (state.claudeStatus.kind == Kind::unknown) {
        state.claudeStatus = {Kind::ready, ""};
      }
    });
    return;
  }
  update([](LocalSupportState& state) { state.isProbingClaude = true; });
  // Under the manager's stop, so that its destructor's join of this worker does not wait out
  // the tool's whole time limit; a probe cut short by it says nothing about the sign-in.
  auto outcome = deps_.claudeEngine->probeSignIn(mode == ClaudeCheck::forcedProbe, stop_);
  if (stop_.isCancelled()) return;
  ClaudeEngineStatus status;
  switch (outcome.kind) {
    case ClaudeProbeOutcome::Kind::needsSignIn: status = {Kind::needsSignIn, ""}; break;
    // A failed probe is shown as cold, with the probe's text as the reason.
    case ClaudeProbeOutcome::Kind::failed: status = {Kind::cold, outcome.text}; break;
    case ClaudeProbeOutcome::Kind::ready: status = {Kind::ready, ""}; break;
    case ClaudeProbeOutcome::Kind::notInstalled: status = {Kind::notInstalled, ""}; break;
  }
  // The result and the end of probing go out in one change, so observers don't see the flag drop
  // while the old status still stands.
  update([&](LocalSupportState& state) {
    state.claudeStatus = status;
    state.isProbingClaude = false;
  });
}

}  // namespace quarnel::inference
