// Tests of nested steps built through the document model, and a file manager that records
// what it would announce, for the project tests. Test support only.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "base/uuid.hpp"

namespace quarnel::projects::internal {

inline model::ToolboxItemPtr tapStep(const std::string& prompt, model::ToolboxItems children = {}) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap, std::move(children));
}

// A test of `steps` top-level steps, each with two nested children (the model keeps one
// level of nesting).
inline model::TestPtr nestedTest(const std::string& name, std::size_t steps, std::int64_t index = 0) {
  model::ToolboxItems items;
  for (std::size_t i = 0; i < steps; ++i) {
    auto first = tapStep(name + " child a" + std::to_string(i));
    auto second = tapStep(name + " child b" + std::to_string(i));
    items.push_back(tapStep(name + " step " + std::to_string(i), {first, second}));
  }
  return model::Test::make(base::Uuid::random(), name, std::move(items), index);
}

// Announcements a file manager made: (file, projects root).
class SavedFileLog {
 public:
  ProjectFileManager::SavedFilePublisher publisher() {
    return [this](const std::filesystem::path& file, const std::filesystem::path& root) {
      std::lock_guard lock(mutex_);
      saved_.emplace_back(file, root);
    };
  }
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    saved_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> saved_;
};

// A project folder written the way a window writes it: the record under a new id, then one
// folder per test. The folder is `folderName` under the root, or the project's name.
inline std::filesystem::path writeProjectFolder(const ProjectFileManager& files, const std::filesystem::path& root,
                                                const std::string& name, const std::vector<model::TestPtr>& tests,
                                                const std::string& folderName = "") {
  std::filesystem::path folder = root / (folderName.empty() ? name : folderName);
  Project project{base::Uuid::random(), name, folder, tests};
  files.saveData(project.encoded(), folder / "metadata.json");
  for (const auto& test : tests) writeTestFolder(*test, folder, files);
  return folder;
}

}  // namespace quarnel::projects::internal
