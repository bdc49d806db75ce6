// What the composition root needs of the test editor's view model, which the interface layer
// builds after this library: the root hands the editor its collaborators through a factory
// the program brings, and then talks to it as a project editor and the agents' editor.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/model/test.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "base/executor.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {
class TestFilterService;
}
namespace quarnel::suites {
class SuiteService;
}
namespace quarnel::templates {
class UserDefinedInteractionManager;
}

namespace quarnel::shell {

// What carries out the editor's runs. The composition root implements it over the engine;
// tests bring a stand-in. Main executor only.
class EditorRunEngine {
 public:
  virtual ~EditorRunEngine() = default;
  // Runs one test (Run Test steps resolved among `projectTests`); `done` on the main executor
  // once it ended, also after a cancel.
  virtual void run(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
                   std::function<void()> done) = 0;
  // Asks the run in flight, if any, to stop.
  virtual void cancel() = 0;
  // Whether a device is connected for a run the user starts.
  virtual bool isDeviceConnected() const = 0;
  // "iOS" or "Android": the active platform's display name.
  virtual std::string platformDisplayName() const = 0;
};

struct EditorServices {
  base::Executor* mainExecutor = nullptr;        // required
  const projects::ProjectFileManager* files = nullptr;  // required: where saves are written
  EditorRunEngine* engine = nullptr;             // none: runs end at once, unrun
  suites::SuiteService* suites = nullptr;        // none: no suite narrowing or membership
  history::TestFilterService* filter = nullptr;  // none: no search or status filter
  // The reusable step templates the toolbox and the step editors offer.
  templates::UserDefinedInteractionManager* userDefinedManager = nullptr;
  std::function<void(environment::AnalyticsEvent, const environment::AnalyticsProperties&)> track;
  // Ends the self-healing incidents still open when a run is cancelled.
  std::function<void()> finalizeOpenIncidents;
  // Removes a deleted test's cost records.
  std::function<void(const base::Uuid& testId, const std::filesystem::path& projectFolder)> deleteCostData;
  // Replaces the "{{APP_NAME}}" placeholder of the open project's launch steps before a run.
  std::function<void(const projects::Project&)> resolveAppNamePlaceholders;
  // Whether the project folder holds stored visual-memory actions.
  std::function<bool(const std::filesystem::path& projectFolder)> hasStoredActions;
};

// The editor as the root sees it: the window's project editor, and the editor that agent
// requests and explore sessions add, save and delete tests through.
class ApplicationEditor : public projects::ProjectEditor {
 public:
  virtual agent_bridge::ExploreEditor& agentEditor() = 0;
};

using EditorFactory = std::function<std::shared_ptr<ApplicationEditor>(EditorServices)>;

}  // namespace quarnel::shell
