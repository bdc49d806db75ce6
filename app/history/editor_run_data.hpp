// The resets of recorded run data and the run-history check, as the editor offers them: each
// acts on the editor's open project and its list of tests at the moment of the call, and does
// nothing at all (beyond calling `done`) while no project is open.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/history/run_data_reset.hpp"
#include "app/model/test.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

class EditorRunData {
 public:
  EditorRunData(const projects::ProjectEditor& editor, const RunDataReset& reset) : editor_(editor), reset_(reset) {}

  // `done` once the cloud upload that ends each reset is over.
  void resetProjectData(std::function<void()> done = {}) const;
  void resetTestData(const model::Test& test, std::function<void()> done = {}) const;
  void resetSuiteData(const base::Uuid& suiteId, std::function<void()> done = {}) const;
  // Whether the report pane offers the test's run history.
  bool hasRunHistory(const model::Test& test) const;

 private:
  std::optional<std::filesystem::path> openProject() const;

  const projects::ProjectEditor& editor_;
  const RunDataReset& reset_;
};

}  // namespace quarnel::history
