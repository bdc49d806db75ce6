/*
 * Builds the project menu and carries out Cancel and Open. The empty text means "nothing chosen"
 * throughout: the first menu entry stores it, and open() returns early on it.
 */
#include "app/projects/open_project_dialog.hpp"

#include <algorithm>

namespace quarnel::projects {

OpenProjectDialog::OpenProjectDialog(FlagBinding isPresented, std::vector<std::string> projects,
                                     std::function<void(const std::string&)> onOpenProject, std::string selectedProject)
    : isPresented_(std::move(isPresented)),
      projects_(std::move(projects)),
      onOpenProject_(std::move(onOpenProject)),
      selectedProject_(std::move(selectedProject)) {}

std::vector<OpenProjectDialog::MenuEntry> OpenProjectDialog::menuEntries() const {
  std::vector<std::string> sorted = projects_;
  // Uppercase letters sort before lowercase ones, so "Zoo" precedes "alpha".
  std::sort(sorted.begin(), sorted.end());
  std::vector<MenuEntry> entries;
  entries.reserve(sorted.size() + 1);
  entries.push_back({std::string(kNoSelectionEntry), {}});
  for (auto& name : sorted) entries.push_back({name, name});
  return entries;
}

void OpenProjectDialog::cancel() {
  if (isPresented_.set) isPresented_.set(false);
}

void OpenProjectDialog::open() {
  if (selectedProject_.empty()) return;
  // A copy: the handler may replace this dialog (its presenter owns it).
  std::string chosen = selectedProject_;
  // The flag binding is copied for the same reason as the name: it is used after the handler, when
  // the members may be gone.
  auto presented = isPresented_;
  // The handler runs while the dialog still counts as shown; closing comes second.
  if (onOpenProject_) onOpenProject_(chosen);
  if (presented.set) presented.set(false);
}

}  // namespace quarnel::projects
