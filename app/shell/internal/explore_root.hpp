// The composition root's share for agent exploration: the session runner's collaborators over
// the application's services, and the authoring launcher over the engine.
//
// Threads: the runner works on the agent bridge's explore worker and blocks it for a whole
// request. The editor, the suites, the cost service, the platform configuration, the session
// state's stop handler and the run preparation belong to the main executor, so every call the
// worker makes into them is posted there and waited for; the rounds of a goal, the engine's
// bundle lookup and its app name are posted to the engine's strand the same way. close() cancels
// the goal in progress and ends every wait at once (the main loop is then about to join the
// explore worker), except the wait for a goal's rounds already running: they write the session
// state the worker finishes afterwards, so the worker waits for the cancelled rounds to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/exploration/authoring_launcher.hpp"
#include "app/agent_bridge/window_authoring.hpp"
#include "base/executor.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::costs {
class CostEstimationService;
}
namespace quarnel::platform {
class PlatformConfigurationService;
class EmulatorLifecycleManager;
class SimulatorDiscoveryService;
class ProcessRunner;
}
namespace quarnel::projects {
class ProjectSettingsStorage;
}
namespace quarnel::suites {
class SuiteService;
}
namespace quarnel::templates {
class UserDefinedInteractionManager;
}
namespace quarnel::agent_bridge {
class AgentUdiExtractor;
class SessionUdiProposer;
}  // namespace quarnel::agent_bridge

namespace quarnel::shell {
class EngineServices;
}

namespace quarnel::shell::internal {

// Hands work to an executor and waits for its answer, until closed.
class Handoff {
 public:
  // Runs start(answer) on `on`; the value passed to answer, or none once closed (work that has
  // not started by then never runs). Never call it on `on` itself.
  template <class T>
  std::optional<T> await(base::Executor& on, std::function<void(std::function<void(T)>)> start) {
    auto slot = std::make_shared<std::optional<T>>();
    auto state = state_;
    if (closed()) return std::nullopt;
    on.post([state, slot, start = std::move(start)] {
      // Work still queued at the close would reach services that are going away.
      {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
      }
      start([state, slot](T value) {
        std::lock_guard lock(state->mutex);
        *slot = std::move(value);
        state->changed.notify_all();
      });
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return slot->has_value() || state->closed; });
    if (!slot->has_value()) return std::nullopt;
    return std::move(*slot);
  }
  // The value of work() run on `on`; none once closed.
  template <class T>
  std::optional<T> call(base::Executor& on, std::function<T()> work) {
    return await<T>(on, [work = std::move(work)](std::function<void(T)> answer) { answer(work()); });
  }
  // The value of work() run on `on`, like call(); but work that has begun when the close comes
  // is waited for to its end, for work that shares state with its caller (the goal's rounds
  // write the session the explore worker then finishes). Whoever closes cancels such work first
  // so that it ends soon. None when closed before it began; what work() throws is thrown here.
  template <class T>
  std::optional<T> callToEnd(base::Executor& on, std::function<T()> work) {
    struct Run {
      std::optional<T> value;
      std::exception_ptr error;
      bool started = false;
      bool ended = false;
    };
    auto run = std::make_shared<Run>();
    auto state = state_;
    if (closed()) return std::nullopt;
    on.post([state, run, work = std::move(work)] {
      {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
        run->started = true;
      }
      std::optional<T> value;
      std::exception_ptr error;
      try {
        value.emplace(work());
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard lock(state->mutex);
      run->value = std::move(value);
      run->error = error;
      run->ended = true;
      state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return run->ended || (state->closed && !run->started); });
    if (run->error) std::rethrow_exception(run->error);
    return std::move(run->value);
  }
  void close();
  bool closed() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The editor, reached from the explore worker.
class MainThreadExploreEditor final : public agent_bridge::ExploreEditor {
 public:
  MainThreadExploreEditor(agent_bridge::ExploreEditor& editor, base::Executor& main, Handoff& handoff)
      : editor_(editor), main_(main), handoff_(handoff) {}
  std::vector<model::TestPtr> tests() const override;
  // Read on the main executor: the worker gets the names, never reads a live test.
  std::vector<std::string> testNames() const override;
  model::TestPtr firstTestNamed(const std::string& name) const override;
  std::optional<base::Uuid> currentProjectId() const override;
  std::optional<std::string> currentProjectName() const override;
  void saveTest(const model::TestPtr& test, std::size_t position) override;
  bool addTest(const std::string& name) override;
  void deleteTest(const model::TestPtr& test) override;
  // The runner hands the stack over on the main executor already.
  void setExecutingTestStack(std::vector<model::TestPtr> stack) override { editor_.setExecutingTestStack(std::move(stack)); }
  // On the main executor with the editor itself; waited for to its end, since the edit works on
  // what the worker hands it. Nothing runs once the handoff closed before it began.
  void editInPlace(const std::function<void(agent_bridge::AgentEditor&)>& edit) override;

 private:
  agent_bridge::ExploreEditor& editor_;
  base::Executor& main_;
  Handoff& handoff_;
};

// "AgentExploreFlowEnabled": off only when it holds the Bool false; absent or holding anything
// else (a number, a text) leaves agent exploration on.
bool isExploreFlowEnabled(const base::UserDefaults& defaults);

struct ExploreRootInputs {
  base::Executor& main;
  base::Clock& clock;
  EngineServices& engine;
  platform::PlatformConfigurationService& platformConfiguration;
  // The device lists an authoring session chooses its device from (main executor).
  platform::EmulatorLifecycleManager& emulators;
  platform::SimulatorDiscoveryService& simulators;
  const platform::ProcessRunner& runner;
  const projects::ProjectSettingsStorage& settings;
  suites::SuiteService& suites;
  costs::CostEstimationService& costs;
  templates::UserDefinedInteractionManager& library;
  std::shared_ptr<inference::InferenceClient> inference;
  // The editor the runner authors into (main executor).
  agent_bridge::ExploreEditor& editor;
  // The open project's folder (main executor); none when nothing is open.
  std::function<std::optional<std::filesystem::path>()> projectFolder;
  // Whether the window's preview streams the bound device's screen (main executor); unset
  // where the graph has no preview.
  std::function<bool()> screenStreaming;
};

class ExploreRoot {
 public:
  explicit ExploreRoot(ExploreRootInputs inputs);
  ~ExploreRoot();

  // The runner the agent services own, reporting to their feedback center and context writer.
  std::unique_ptr<agent_bridge::AgentExploreSessionRunner> makeRunner(agent_bridge::AgentRunFeedbackCenter& feedback,
                                                                      agent_bridge::ContextRefresh& context);
  exploration::AuthoringSessionTracker& tracker() { return *tracker_; }
  exploration::AuthoringSessionLauncher& launcher() { return *launcher_; }

  // The same session loop for the window's authoring.
  agent_bridge::WindowAuthoring windowAuthoring();
  // Main executor. Stops the running session, cancels the goal in progress and ends every
  // wait of the explore worker.
  void close();

  class GoalAuthoring;
  class SuiteFiling;
  class CreditMeter;
  class ClosingPlanner;
  class ClosingProposer;

 private:
  // True when a device is bound (now or before) whose screen the goal waits for.
  bool connectDevice(const projects::ProjectSettings& settings, core::TargetPlatform platform,
                     exploration::AuthoringSessionState& session);
  void build(const projects::ProjectSettings& settings, core::TargetPlatform platform);
  void linkExecutionStack(agent_bridge::ExecutionStackCallback callback, bool wait);

  ExploreRootInputs inputs_;
  Handoff handoff_;
  std::shared_ptr<exploration::AuthoringSessionTracker> tracker_;
  std::unique_ptr<exploration::AuthoringSessionLauncher> launcher_;
  std::unique_ptr<agent_bridge::InferenceExplorePlanner> inferencePlanner_;
  std::unique_ptr<ClosingPlanner> planner_;
  std::unique_ptr<MainThreadExploreEditor> editor_;
  std::unique_ptr<GoalAuthoring> authoring_;
  std::unique_ptr<SuiteFiling> filing_;
  std::unique_ptr<CreditMeter> credits_;
  std::unique_ptr<agent_bridge::SessionUdiProposer> inferenceProposer_;
  std::unique_ptr<ClosingProposer> proposer_;
  std::unique_ptr<base::Executor> extractorQueue_;
  std::unique_ptr<agent_bridge::AgentUdiExtractor> extractor_;
  // Published once made, for the window's sessions on their own worker.
  std::atomic<agent_bridge::AgentUdiExtractor*> sharedExtractor_{nullptr};
};

}  // namespace quarnel::shell::internal
