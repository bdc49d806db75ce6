// The project editor as agent library and explore requests see it: the tests of the open
// project, a save that writes the test's folder and keeps the editor's list in step, and the
// adding and deleting of tests that authoring does.
#pragma once

#include <functional>
#include <memory>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/agent_bridge/agent_library_actions.hpp"
#include "app/projects/project_manager_view_model.hpp"

namespace quarnel::projects {
class ProjectFileManager;
}  // namespace quarnel::projects

namespace quarnel::shell::internal {

class ProjectAgentEditor final : public agent_bridge::ExploreEditor {
 public:
  ProjectAgentEditor(std::function<std::shared_ptr<projects::ProjectEditor>()> editor,
                     const projects::ProjectFileManager& files)
      : editor_(std::move(editor)), files_(files) {}

  std::vector<model::TestPtr> tests() const override;
  std::optional<base::Uuid> currentProjectId() const override;
  std::optional<std::string> currentProjectName() const override;
  // A test already in the list keeps its place; a new one goes in at `position` (the end when
  // the list is shorter). Without an open project nothing is written. Throws
  // projects::TestSaveError when the folder could not be written.
  void saveTest(const model::TestPtr& test, std::size_t position) override;
  // An empty test at the end of the list, its folder written; false without an open project.
  bool addTest(const std::string& name) override;
  // Out of the list, its folder removed; nothing for a test the editor does not hold.
  void deleteTest(const model::TestPtr& test) override;
  // The tests the engine is executing for an authoring session, outermost first.
  void setExecutingTestStack(std::vector<model::TestPtr> stack) override;

 private:
  std::function<std::shared_ptr<projects::ProjectEditor>()> editor_;
  const projects::ProjectFileManager& files_;
};

}  // namespace quarnel::shell::internal
