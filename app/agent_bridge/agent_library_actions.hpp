// The library requests of coding agents: save a range of a test's steps as a reusable
// user-defined interaction, delete one from the library by name, and forget a project's
// exploration world map. Each request ends with exactly one terminal envelope through the
// feedback center. Main executor only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_bridge/agent_run_request_watcher.hpp"
#include "app/model/test.hpp"
#include "base/uuid.hpp"

namespace quarnel::base {
class Clock;
}

namespace quarnel::templates {
class UserDefinedInteractionManager;
}

namespace quarnel::agent_bridge {

class AgentRunFeedbackCenter;
class ContextRefresh;
class ProjectResolver;

// The editor's view model as agent requests use it: the tests of the open project, in the
// editor's order, shared with the editor, and its save.
class AgentEditor {
 public:
  virtual ~AgentEditor() = default;
  virtual std::vector<model::TestPtr> tests() const = 0;
  virtual std::optional<base::Uuid> currentProjectId() const = 0;
  virtual std::optional<std::string> currentProjectName() const = 0;
  // Stores the test at `position` of the editor's list (0 when it is not there). Throws a
  // quarnel::Error that says why when the test could not be stored.
  virtual void saveTest(const model::TestPtr& test, std::size_t position) = 0;
};

// Nothing while the editor is not ready.
using AgentEditorProvider = std::function<AgentEditor*()>;

class AgentLibraryActions {
 public:
  static constexpr std::string_view kTemplateColour = "#6A4C93";

  AgentLibraryActions(AgentRunFeedbackCenter& feedback, ProjectResolver& resolver,
                      templates::UserDefinedInteractionManager& library, ContextRefresh& context,
                      AgentEditorProvider editor, const base::Clock& clock, UserStorageWait userStorage);

  // The dispatch on the exact action name; `done` once the request's envelope is terminal or
  // `token` was cancelled during the resolution.
  void execute(const core::AgentLibraryRequest& request, base::CancellationToken token, std::function<void()> done);

 private:
  void extract(const core::AgentLibraryRequest& request, const WorkContext& context);
  void remove(const core::AgentLibraryRequest& request);
  void resetWorldMap(const core::AgentLibraryRequest& request, const WorkContext& context);

  AgentRunFeedbackCenter& feedback_;
  ProjectResolver& resolver_;
  templates::UserDefinedInteractionManager& library_;
  ContextRefresh& context_;
  AgentEditorProvider editor_;
  const base::Clock& clock_;
  UserStorageWait userStorage_;
};

// Library and explore requests to the paths that carry them out; a kind without one goes to
// `fallback` (the paths that say it is not available in this build).
class AgentRequestRouter final : public AgentRequestPaths {
 public:
  using ExploreHandler =
      std::function<void(const core::AgentExploreRequest&, base::CancellationToken, std::function<void()>)>;

  explicit AgentRequestRouter(AgentRequestPaths& fallback) : fallback_(fallback) {}
  AgentLibraryActions* libraryActions = nullptr;
  ExploreHandler exploreHandler;

  void explore(const core::AgentExploreRequest& request, base::CancellationToken token,
               std::function<void()> done) override {
    if (exploreHandler) return exploreHandler(request, std::move(token), std::move(done));
    fallback_.explore(request, std::move(token), std::move(done));
  }
  void library(const core::AgentLibraryRequest& request, base::CancellationToken token,
               std::function<void()> done) override {
    if (libraryActions) return libraryActions->execute(request, std::move(token), std::move(done));
    fallback_.library(request, std::move(token), std::move(done));
  }

 private:
  AgentRequestPaths& fallback_;
};

}  // namespace quarnel::agent_bridge
