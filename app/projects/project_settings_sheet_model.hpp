// The project settings sheet without its drawing: every text, icon, check mark, spinner,
// picker entry and width rule it shows, and what each control does. There is no Save button:
// each edit goes to the settings model, which writes the file at once. The sheet is also the
// only way to the deletion sheet. One sheet model (and one settings model) per presentation;
// lives on the main executor. The Qt Quick sheet binds to it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/projects/project_deletion_sheet_model.hpp"
#include "app/projects/project_settings_view_model.hpp"

namespace quarnel::projects {

class ProjectEditor;
class ProjectManagerViewModel;

enum class SettingsSection { iOS, android };
enum class SectionArrangement { sideBySide, stacked };
enum class TextTone { primary, secondary };

// One labelled field of a section: the label row (with its check mark and spinner), the
// control's empty display, placeholder or first entry, and the help text below.
struct SettingsFieldGroup {
  enum class Control { folder, textField, picker };
  Control control;
  std::string_view label;
  std::string_view emptyText;  // folder: its empty display; text field: placeholder; picker: first entry
  std::string_view helpText;
  bool showsCheckMark = false;
  bool showsSpinner = false;
};

// The switch that ends each section.
struct SettingsToggle {
  std::string_view title;
  std::string_view description;
  bool isOn = false;
};

struct SettingsPickerEntry {
  std::string tag;   // "" for the placeholder entry
  std::string text;  // the whole entry text of a simulator; the name of an AVD
  // AVD entries only: "(In use by <label>)", in orange after flexible space.
  std::optional<std::string> holderNote;
  bool operator==(const SettingsPickerEntry&) const = default;
};

struct SheetColor {
  double red = 0, green = 0, blue = 0;  // sRGB
};

// What the sheet needs from the window that presents it.
struct ProjectSettingsSheetContext {
  std::filesystem::path projectPath;
  std::string projectName;
  ProjectManagerViewModel* projectManager = nullptr;  // required
  ProjectEditor* editor = nullptr;                    // required: handed to the deletion
  // Sets the window's presentation flag to false.
  std::function<void()> close;
  // Makes the settings model of this presentation.
  ProjectSettingsViewModelServices settingsServices;
  // The running instance; claims it holds itself name no holder. Empty: the current identity.
  std::string currentInstanceId;
  // Reports a view name to analytics; required.
  std::function<void(std::string_view)> trackView;
};

class ProjectSettingsSheetModel {
 public:
  static constexpr std::string_view kViewName = "project_settings";
  static constexpr std::string_view kTitle = "Project Settings";
  static constexpr std::string_view kTitleIcon = "folder.badge.gearshape";
  static constexpr std::string_view kCloseIcon = "xmark.circle.fill";
  static constexpr std::string_view kCheckMarkIcon = "checkmark.circle.fill";
  static constexpr std::string_view kNotReadyIcon = "circle";
  static constexpr std::string_view kBrowseButton = "Browse";
  static constexpr std::string_view kNoFolderText = "No project selected";
  static constexpr std::string_view kIdentifierPlaceholder = "com.company.appname";
  static constexpr std::string_view kSimulatorPickerLabel = "Select Simulator";  // hidden
  static constexpr std::string_view kAvdPickerLabel = "Select AVD";              // hidden
  static constexpr std::string_view kSimulatorPlaceholder = "Select a simulator...";
  static constexpr std::string_view kAvdPlaceholder = "Select an AVD...";
  static constexpr std::string_view kSDKWarningIcon = "exclamationmark.triangle.fill";
  static constexpr std::string_view kSDKWarning = "Android SDK not found. Install Android Studio to enable Android builds.";
  static constexpr std::string_view kDeleteProjectIcon = "trash";
  static constexpr std::string_view kDeleteProjectButton = "Delete Project";
  static constexpr std::string_view kDoneButton = "Done";
  // The title icon and section icons; the lighter one is the spinner's second colour.
  static constexpr SheetColor kAccentColor{0.133, 0.827, 0.933};
  static constexpr SheetColor kAccentLightColor{0.404, 0.91, 0.976};
  static constexpr double kSpinnerSize = 18;
  static constexpr double kSpinnerArcLength = 0.3;
  // Offered widths from this one up put the sections side by side.
  static constexpr double kSideBySideMinimumWidth = 772;

  // Makes this presentation's settings model; nothing is read until appear().
  explicit ProjectSettingsSheetModel(ProjectSettingsSheetContext context);
  // The deletion sheet calls back into this object: it stays where it was made.
  ProjectSettingsSheetModel(const ProjectSettingsSheetModel&) = delete;
  ProjectSettingsSheetModel& operator=(const ProjectSettingsSheetModel&) = delete;

  ProjectSettingsViewModel& settingsModel() { return *viewModel_; }
  ProjectDeletionSheetModel& deletionSheet() { return deletion_; }
  const ProjectDeletionSheetModel& deletionSheet() const { return deletion_; }

  // The sheet came on screen: reports the view and loads the project's settings.
  void appear();
  // The close button, "Done" and the scaffold's dismiss action. Saves and stops nothing.
  void close();

  // Sections.
  static SectionArrangement arrangementFor(double offeredWidth);
  static std::string_view sectionTitle(SettingsSection section);
  static std::string_view sectionIcon(SettingsSection section);
  bool isExpanded(SettingsSection section) const;
  void toggleSection(SettingsSection section);
  std::string_view chevronIcon(SettingsSection section) const;  // "chevron.up" expanded, else "chevron.down"
  // The record's checks, made afresh at every call (a folder may vanish while the sheet is open).
  bool isFolderPresent(SettingsSection section) const;
  bool isReady(SettingsSection section) const;  // also the section header's check mark
  std::vector<SettingsFieldGroup> fieldGroups(SettingsSection section) const;
  SettingsToggle toggle(SettingsSection section) const;

  // Folder rows.
  std::string folderDisplayText(SettingsSection section) const;  // last path component
  TextTone folderDisplayTone(SettingsSection section) const;
  static std::string_view browsePanelTitle(SettingsSection section);
  // The directory panel's answer: a chosen folder's path, or none when cancelled.
  void chooseFolder(SettingsSection section, const std::optional<std::string>& path);

  // Identifier fields: the stored text or ""; every change stores it as typed (none when
  // empty) and saves.
  std::string identifierText(SettingsSection section) const;
  void editIdentifier(SettingsSection section, const std::string& text);

  // Pickers: the placeholder entry first, then the model's list in its order; the selection
  // is the stored value or "". Choosing "" stores none. Entries held elsewhere stay selectable.
  std::vector<SettingsPickerEntry> pickerEntries(SettingsSection section) const;
  std::string pickerSelection(SettingsSection section) const;
  void choosePickerEntry(SettingsSection section, const std::string& tag);

  void setToggle(SettingsSection section, bool isOn);

  // Shown below the Android toggle while the section is expanded and a tool is missing;
  // looks the tools up at every call. It disables nothing.
  bool showsAndroidSDKWarning() const;

  // "Delete Project": opens the deletion sheet empty and without an error.
  void deleteProject();

  // Footer.
  std::string_view statusIcon(SettingsSection section) const;
  std::string readinessLine() const;

 private:
  ProjectSettingsSheetContext context_;
  std::shared_ptr<ProjectSettingsViewModel> viewModel_;
  ProjectDeletionSheetModel deletion_;
  bool expandediOS_ = true;
  bool expandedAndroid_ = true;
};

}  // namespace quarnel::projects
