// The composition root's last group: what coding agents reach the application through — the
// explore sessions' collaborators, the agent bridge with the workspace context it publishes,
// the loading of the project an agent's request names, the sign-in state in that context, and
// the setup of the coding clients. Made after the scheduler, which runs agent requests.
//
// Main executor only; agent runs report from the engine's worker through runReporting().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_bridge/window_authoring.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class SerialQueue;
}
namespace quarnel::projects {
class ProjectEditor;
}
namespace quarnel::agent_bridge {
class AIIntegrationService;
class AgentProjectLoading;
class AgentRunReporting;
class AgentServices;
class CreditMeter;
}  // namespace quarnel::agent_bridge

namespace quarnel::shell {

class AccountServices;
class DeviceServices;
class EngineServices;
class InstanceServices;
class PlatformServices;
class PreviewServices;
class ProjectServices;
class SchedulingServices;

namespace internal {
class ExploreRoot;
class RootActivitySources;
class RootContextSources;
}  // namespace internal

struct AgentInputs {
  base::Executor& main;
  base::Clock& clock;
  InstanceServices& instances;
  PlatformServices& platform;
  DeviceServices& devices;
  AccountServices& account;
  ProjectServices& projects;
  EngineServices& engine;
  SchedulingServices& scheduling;
  // The window's device preview; none where the process shows no window.
  PreviewServices* preview = nullptr;
  // The editor library requests edit: the window's once it offers one, the root's until then.
  std::function<std::shared_ptr<projects::ProjectEditor>()> currentEditor;
  // The tokens a request started right after launch waits to see activated.
  environment::QuarnelKeychain keychain;
  // The application's own bundle, whose short version the workspace context publishes.
  const environment::ApplicationBundle& bundle;
};

class AgentGroup {
 public:
  explicit AgentGroup(AgentInputs inputs);
  // Stops if that has not happened yet.
  ~AgentGroup();
  AgentGroup(const AgentGroup&) = delete;
  AgentGroup& operator=(const AgentGroup&) = delete;

  // The launch sequence's last task: recovery of unfinished results, the run-request
  // watcher, the first activity snapshot.
  void start();
  // Gives the run-request role back and ends the explore sessions and the requests still
  // waiting for a project; the bridge goes. Once.
  void stop();

  // A window now shows the project screen, which agents' requests wait for.
  void windowMade();
  // What the requirements gate in front of the window's project screen finds missing; nothing
  // while it passes. A request that would wait for the project screen is answered with it.
  void setRequirementsGate(std::function<std::optional<std::string>()> finding) { requirementsGate_ = std::move(finding); }
  // The gate's requirements changed: a request waiting for the project screen looks again.
  void requirementsChanged();
  // The interface's device choice (a simulator or an Android virtual device), for the agent
  // workspace context; only a change is written.
  void deviceSelectionChanged(std::optional<std::string> simulatorUDID, std::optional<std::string> avdName);
  // A fresh agent workspace snapshot after a save, a delete or a recorded run.
  void scheduleContextWrite();

  // The agent bridge: result envelopes, the activity snapshot and the run-request watcher.
  // None once stopped.
  agent_bridge::AgentServices* bridge() { return bridge_.get(); }
  // Where agent runs report their steps and records; any thread.
  const std::shared_ptr<agent_bridge::AgentRunReporting>& runReporting() const { return runReporting_; }
  // The session loop of agent explore requests, for the window's authoring of tests.
  agent_bridge::WindowAuthoring windowAuthoring();
  // The coding-client setup the setup screen shows: detection and configuration of each client.
  agent_bridge::AIIntegrationService& aiIntegration() { return *aiIntegration_; }

 private:
  void makeExploreRoot(const AgentInputs& in);
  void makeBridge(const AgentInputs& in);
  void loadRequestedProjects(const AgentInputs& in);
  void followSignIn(const AgentInputs& in);
  std::optional<std::filesystem::path> currentProjectFolder() const;

  std::function<std::shared_ptr<projects::ProjectEditor>()> currentEditor_;
  SchedulingServices& scheduling_;
  bool windowMade_ = false;
  bool stopped_ = false;
  std::function<std::optional<std::string>()> requirementsGate_;
  // What the published agent context reads; outlives the agent bridge that reads it.
  std::unique_ptr<internal::RootContextSources> contextSources_;
  // What the agents' activity snapshot reads; outlives the agent bridge that reads it.
  std::unique_ptr<internal::RootActivitySources> activitySources_;
  // The explore runner's collaborators; outlives the agent bridge that owns the runner.
  std::unique_ptr<internal::ExploreRoot> exploreRoot_;
  std::unique_ptr<agent_bridge::CreditMeter> credits_;  // read by bridge_, so made before it
  std::unique_ptr<agent_bridge::AgentServices> bridge_;
  std::unique_ptr<agent_bridge::AgentProjectLoading> projectLoading_;
  // Set once at construction, read by runs on the engine's worker until the graph goes.
  std::shared_ptr<agent_bridge::AgentRunReporting> runReporting_;
  base::Subscription authContextSubscription_;
  // The preview's picks, which the published device follows while nothing is bound.
  std::vector<base::Subscription> previewPickSubscriptions_;
  // The scheduler's gate and the authoring sessions, which the activity snapshot shows.
  std::vector<base::Subscription> activitySubscriptions_;
  std::unique_ptr<agent_bridge::AIIntegrationService> aiIntegration_;
  // Goes before the service, finishing a setup that is still running.
  std::unique_ptr<base::SerialQueue> aiSetupQueue_;
};

}  // namespace quarnel::shell
