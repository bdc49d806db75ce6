/*
 * Edits the open project's tests in three places that have to agree: the editor's list, the
 * project's own list and the test folders on disk. Each method asks editor_() afresh, so it acts
 * on whatever editor is there at that moment and falls back to an empty answer or no action when
 * there is none. Tests are matched by id, not by pointer, so a reloaded copy of a test still finds
 * its entry.
 */
#include "app/shell/internal/agent_editor.hpp"

#include <algorithm>
#include <system_error>

#include "app/projects/test_folder.hpp"

namespace quarnel::shell::internal {

std::vector<model::TestPtr> ProjectAgentEditor::tests() const {
  auto editor = editor_();
  return editor ? editor->tests : std::vector<model::TestPtr>{};
}

std::optional<base::Uuid> ProjectAgentEditor::currentProjectId() const {
  auto editor = editor_();
  if (!editor || !editor->currentProject) return std::nullopt;
  return editor->currentProject->id;
}

std::optional<std::string> ProjectAgentEditor::currentProjectName() const {
  auto editor = editor_();
  if (!editor || !editor->currentProject) return std::nullopt;
  return editor->currentProject->name;
}

void ProjectAgentEditor::saveTest(const model::TestPtr& test, std::size_t position) {
  auto editor = editor_();
  if (!test || !editor || !editor->currentProject) return;
  auto& tests = editor->tests;
  auto same = std::find_if(tests.begin(), tests.end(),
                           [&](const model::TestPtr& each) { return each && each->id() == test->id(); });
  // A match is replaced by the object passed in and position is ignored; position counts only for
  // a test that is new to the list.
  if (same != tests.end()) {
    *same = test;
  } else {
    // The clamp keeps the iterator in range: with 3 tests, position 1 inserts before the second,
    // while position 7 becomes 3 and appends.
    tests.insert(tests.begin() + static_cast<std::ptrdiff_t>(std::min(position, tests.size())), test);
  }
  // Both lists are updated before the folder is written, so when the write throws they already
  // hold the test.
  editor->currentProject->tests = tests;
  projects::writeTestFolder(*test, editor->currentProject->path, files_);  // throws TestSaveError
}

bool ProjectAgentEditor::addTest(const std::string& name) {
  auto editor = editor_();
  if (!editor || !editor->currentProject) return false;
  // The last argument is the list's size before the addition: with 3 tests present, the new one
  // gets 3.
  auto test = model::Test::make(base::Uuid::random(), name, {}, static_cast<std::int64_t>(editor->tests.size()));
  try {
    // Written before either list changes, the reverse of saveTest, so a failed write needs no
    // undoing.
    projects::writeTestFolder(*test, editor->currentProject->path, files_);
  } catch (const projects::TestSaveError&) {
    return false;  // logged by the write; the editor keeps no test that is not on disk
  }
  editor->tests.push_back(test);
  editor->currentProject->tests = editor->tests;
  return true;
}

void ProjectAgentEditor::deleteTest(const model::TestPtr& test) {
  auto editor = editor_();
  if (!test || !editor) return;
  auto& tests = editor->tests;
  auto held = std::find_if(tests.begin(), tests.end(),
                           [&](const model::TestPtr& each) { return each && each->id() == test->id(); });
  if (held == tests.end()) return;
  tests.erase(held);
  // Without an open project there is no path to build the folder from, so only the editor's list
  // changes.
  if (!editor->currentProject) return;
  std::error_code ignored;  // a folder that was never written is already gone
  // The error_code overload reports file-system errors without throwing, so the project's list
  // below is brought into step even when the removal fails.
  std::filesystem::remove_all(projects::testFolderURL(editor->currentProject->path, test->id()), ignored);
  editor->currentProject->tests = tests;
}

void ProjectAgentEditor::setExecutingTestStack(std::vector<model::TestPtr> stack) {
  if (auto editor = editor_()) editor->executingTestStack = std::move(stack);
}

}  // namespace quarnel::shell::internal
