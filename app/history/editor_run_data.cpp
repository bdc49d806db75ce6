/*
 * Forwards each request to RunDataReset with the open project's path, looked up anew on every
 * call. Without an open project an empty optional is passed on rather than returning early, so
 * `done` is still handed over and RunDataReset handles that case.
 */
#include "app/history/editor_run_data.hpp"

namespace quarnel::history {

std::optional<std::filesystem::path> EditorRunData::openProject() const {
  if (!editor_.currentProject) return std::nullopt;
  return editor_.currentProject->path;
}

void EditorRunData::resetProjectData(std::function<void()> done) const {
  reset_.resetProjectData(openProject(), editor_.tests, std::move(done));
}

void EditorRunData::resetTestData(const model::Test& test, std::function<void()> done) const {
  reset_.resetTestData(openProject(), test.id(), std::move(done));
}

void EditorRunData::resetSuiteData(const base::Uuid& suiteId, std::function<void()> done) const {
  reset_.resetSuiteData(openProject(), suiteId, std::move(done));
}

bool EditorRunData::hasRunHistory(const model::Test& test) const { return reset_.hasRunHistory(openProject(), test.id()); }

}  // namespace quarnel::history
