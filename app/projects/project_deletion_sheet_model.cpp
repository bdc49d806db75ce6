/*
 * Backs the project deletion sheet with texts and state derived from the open project. Opening
 * starts from an empty field, and the typed text must pass the check against the current project
 * name before a confirm reaches the view model. A failed deletion keeps the sheet up with its
 * error, while a successful one hides it and then closes the settings sheet beneath.
 */
#include "app/projects/project_deletion_sheet_model.hpp"

#include "app/projects/local_project_deletion.hpp"
#include "app/projects/project_manager_view_model.hpp"

namespace quarnel::projects {

ProjectDeletionSheetModel::ProjectDeletionSheetModel(ProjectManagerViewModel& projects, ProjectEditor& editor,
                                                     std::string fallbackProjectName, std::function<void()> closeSettingsSheet)
    : projects_(projects),
      editor_(editor),
      fallbackProjectName_(std::move(fallbackProjectName)),
      closeSettingsSheet_(std::move(closeSettingsSheet)) {}

std::string ProjectDeletionSheetModel::projectName() const {
  const auto& project = projects_.project.value();
  // Read again at each call, so the phrase, the explanation and the enabled check follow the same
  // name.
  return project ? project->name : fallbackProjectName_;
}

std::string ProjectDeletionSheetModel::confirmationPhrase() const { return deletionPhrase(projectName()); }

std::string ProjectDeletionSheetModel::explanation() const {
  return "This permanently removes the project folder and all local tests and data for \"" + projectName() +
         "\". Cloud backups on the server are not deleted; you can restore from Manage Backups if needed.";
}

bool ProjectDeletionSheetModel::isDeleteEnabled() const { return confirmsDeletion(confirmationText, projectName()); }

void ProjectDeletionSheetModel::open() {
  confirmationText.clear();
  attemptError.reset();
  isPresented = true;
}

void ProjectDeletionSheetModel::cancel() { isPresented = false; }

void ProjectDeletionSheetModel::confirm() {
  if (!isDeleteEnabled()) return;
  attemptError.reset();
  try {
    projects_.deleteProject(confirmationText, editor_);
  } catch (const std::exception& error) {
    // Returning here leaves the sheet presented and the typed text in place, so the user can try
    // again.
    attemptError = error.what();
    return;
  }
  isPresented = false;
  // An empty callback is allowed and skipped; calling it unchecked would throw after the deletion
  // had succeeded.
  if (closeSettingsSheet_) closeSettingsSheet_();
}

}  // namespace quarnel::projects
