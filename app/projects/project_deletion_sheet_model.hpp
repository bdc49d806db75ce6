// The deletion sheet's logic without its drawing: the texts it shows, when "Delete project"
// is enabled, and what cancel and confirm do. The Qt Quick sheet binds to it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarnel::projects {

class ProjectEditor;
class ProjectManagerViewModel;

class ProjectDeletionSheetModel {
 public:
  static constexpr std::string_view kTitle = "Delete this project?";
  static constexpr std::string_view kInstruction = "Type the following exactly, then confirm:";
  static constexpr std::string_view kPlaceholder = "Confirmation";
  static constexpr std::string_view kCancelButton = "Cancel";
  static constexpr std::string_view kDeleteButton = "Delete project";

  // `closeSettingsSheet` closes the project settings sheet the deletion sheet stands on.
  ProjectDeletionSheetModel(ProjectManagerViewModel& projects, ProjectEditor& editor, std::string fallbackProjectName,
                            std::function<void()> closeSettingsSheet);

  bool isPresented = false;
  std::string confirmationText;
  std::optional<std::string> attemptError;  // shown in red below the field

  // The open project's name, else the name the settings sheet was given.
  std::string projectName() const;
  std::string confirmationPhrase() const;
  std::string explanation() const;
  bool isDeleteEnabled() const;

  // "Delete Project" of the settings sheet: empties the field, clears the error, shows.
  void open();
  void cancel();
  // Return or the button; does nothing while the button is disabled.
  void confirm();

 private:
  ProjectManagerViewModel& projects_;
  ProjectEditor& editor_;
  std::string fallbackProjectName_;
  std::function<void()> closeSettingsSheet_;
};

}  // namespace quarnel::projects
