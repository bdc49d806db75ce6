// The project editor as agent library requests see it: the tests of the open project and a
// save that writes the test's folder and keeps the editor's list in step.
#pragma once

#include <functional>
#include <memory>

#include "app/agent_bridge/agent_library_actions.hpp"
#include "app/projects/project_manager_view_model.hpp"

namespace quarnel::projects {
class ProjectFileManager;
}  // namespace quarnel::projects

namespace quarnel::shell::internal {

class ProjectAgentEditor final : public agent_bridge::AgentEditor {
 public:
  ProjectAgentEditor(std::function<std::shared_ptr<projects::ProjectEditor>()> editor,
                     const projects::ProjectFileManager& files)
      : editor_(std::move(editor)), files_(files) {}

  std::vector<model::TestPtr> tests() const override;
  std::optional<base::Uuid> currentProjectId() const override;
  std::optional<std::string> currentProjectName() const override;
  // A test already in the list keeps its place; a new one goes in at `position` (the end when
  // the list is shorter). Without an open project nothing is written.
  void saveTest(const model::TestPtr& test, std::size_t position) override;

 private:
  std::function<std::shared_ptr<projects::ProjectEditor>()> editor_;
  const projects::ProjectFileManager& files_;
};

}  // namespace quarnel::shell::internal
