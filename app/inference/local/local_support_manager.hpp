// The one object behind the local-inference settings: the three persisted switches, whether
// this machine can run on-device models, the on-device setup (install and start the runtime,
// download the manifest's models) with its visible stage and progress, the models that are
// ready, and the Claude Code engine's status.
//
// Its state is published on the main loop as one observable value. Actions return at once:
// each runs to its end on the manager's own worker, one after another, and every change it
// makes is posted to the main loop as it happens (a download's progress included).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/inference/local/local_support_capability.hpp"
#include "app/inference/local_engines.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class Executor;
class SerialQueue;
}  // namespace quarnel::base

namespace quarnel::inference {

class OllamaInferenceEngine;
class ClaudeSubscriptionEngine;

struct LocalSetupStage {
  enum class Kind { downloadingModel, failed, idle, checking, installingRuntime, startingRuntime, ready };
  Kind kind = Kind::idle;
  std::string text;     // the model's display name (downloadingModel) or the message (failed)
  double fraction = 0;  // downloadingModel only, 0 to 1
  bool operator==(const LocalSetupStage&) const = default;

  static LocalSetupStage downloading(std::string name, double fraction) { return {Kind::downloadingModel, std::move(name), fraction}; }
  static LocalSetupStage failedWith(std::string message) { return {Kind::failed, std::move(message), 0}; }
  static LocalSetupStage of(Kind kind) { return {kind, "", 0}; }
  // downloadingModel, checking, installingRuntime or startingRuntime.
  bool isBusy() const;
};

struct ClaudeEngineStatus {
  enum class Kind { cold, unknown, notInstalled, needsSignIn, ready };
  Kind kind = Kind::unknown;
  std::string reason;  // cold only
  bool operator==(const ClaudeEngineStatus&) const = default;
};

// Everything the settings observe.
struct LocalSupportState {
  bool isEnabled = false;
  bool isOllamaEnabled = false;
  bool isClaudeEnabled = false;
  LocalSetupStage setupStage;
  std::vector<LocalModelInfo> models;
  std::set<std::string> readyModels;  // backend model names whose tag the runtime holds
  std::optional<std::string> lastError;
  std::optional<LocalSupportCapability> capability;
  ClaudeEngineStatus claudeStatus;
  bool isProbingClaude = false;
  bool operator==(const LocalSupportState&) const = default;

  // The capability is known and qualifies.
  bool isEligible() const { return capability && capability->isEligible(); }
};

class LocalSupportManager {
 public:
  enum class ClaudeCheck { passive, probe, forcedProbe };

  struct Dependencies {
    std::shared_ptr<OllamaInferenceEngine> engine;
    std::shared_ptr<ClaudeSubscriptionEngine> claudeEngine;
    std::shared_ptr<LocalModelRegistry> registry;  // the manifest
    std::shared_ptr<HardwareFacts> hardware;
    std::shared_ptr<base::Executor> mainExecutor;  // where `state` lives
  };

  // Reads the switches and judges the machine. Throws Error naming a missing dependency.
  explicit LocalSupportManager(Dependencies dependencies);
  // Waits for the running action; the ones still queued are dropped.
  ~LocalSupportManager();

  // Read and observed on the main loop only.
  base::Observable<LocalSupportState>& state() const { return *published_; }
  // The manager's own current state, from any thread (ahead of `state` until the main loop
  // has run the posted updates).
  LocalSupportState snapshot() const;

  void resumeOnLaunch();
  void refreshStatus();
  void setEnabled(bool on);
  void setOllamaEnabled(bool on);
  void setClaudeEnabled(bool on);
  void runOllamaSetup();
  void refreshClaudeStatus(ClaudeCheck mode);
  // Blocks until every action queued so far has finished (tests and shut-down).
  void waitUntilIdle();

  static constexpr std::int64_t kMinimumRamGB = 24;

 private:
  template <class Change>
  void update(Change change);
  void writeSwitch(const char* key, bool on);

  // The flows, on the worker.
  void doResumeOnLaunch();
  void doRefreshStatus();
  void doSetEnabled(bool on);
  // Whether it handed a setup to the setup queue.
  bool doSetOllamaEnabled(bool on);
  void doSetClaudeEnabled(bool on);
  void doRunOllamaSetup();
  void doRefreshClaudeStatus(ClaudeCheck mode);
  void refreshReadyModels();
  bool ensureRuntimeRunning();
  void applyCapability(const LocalSupportCapability& capability);
  std::optional<LocalModelsManifest> fetchManifestQuietly();
  void pull(const LocalModelInfo& model);

  Dependencies deps_;
  mutable std::mutex mutex_;
  LocalSupportState state_;
  // Shared with the updates posted to the main loop, which find it gone once the manager is.
  std::shared_ptr<base::Observable<LocalSupportState>> published_;
  base::CancellationToken stop_;
  std::unique_ptr<base::SerialQueue> worker_;  // the switches, the re-checks
  // The runtime's setup and the models' downloads, which can take many minutes: on a queue of
  // their own, so that a switch or a re-check never waits behind one.
  std::unique_ptr<base::SerialQueue> setup_;
};

}  // namespace quarnel::inference
