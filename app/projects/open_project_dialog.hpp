// The small panel in which the user picks an existing project by name and opens it: its
// texts, the menu's entries, when Open is enabled, and what Cancel and Open do.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/projects/project_toolbar_icon.hpp"

namespace quarnel::projects {

enum class ButtonStyle { automatic, plain, borderedProminent };

class OpenProjectDialog {
 public:
  static constexpr std::string_view kTitle = "Open Project";
  static constexpr TextStyle kTitleStyle = TextStyle::largeTitle;
  static constexpr std::string_view kPrompt = "Select a project";  // body style, secondary colour
  static constexpr TextStyle kPromptStyle = TextStyle::body;
  static constexpr std::string_view kNoSelectionEntry = "Choose...";
  static constexpr std::string_view kCancelButton = "Cancel";
  static constexpr ButtonStyle kCancelButtonStyle = ButtonStyle::automatic;
  static constexpr std::string_view kOpenButton = "Open";
  static constexpr ButtonStyle kOpenButtonStyle = ButtonStyle::borderedProminent;
  // Layout: a leading-aligned column with `kRowSpacing` between the title, the picker row
  // (`kPickerRowSpacing`) and the button row (Cancel, flexible space, Open), in a fixed frame
  // of `kWidth` × `kHeight` with centred content, the platform's default padding (the Theme's, drawn
  // by the Qt layer), then the glass panel.
  static constexpr double kRowSpacing = 20;
  static constexpr double kPickerRowSpacing = 8;
  static constexpr double kWidth = 300;
  static constexpr double kHeight = 200;
  static constexpr GlassPanelLook kPanel{16, black(0.3)};

  // One entry of the menu; `selection` is what choosing it stores, the empty text meaning
  // nothing is chosen.
  struct MenuEntry {
    std::string title;
    std::string selection;
    bool operator==(const MenuEntry&) const = default;
  };

  // `projects` in any order (the presenter passes a dictionary's keys); each new dialog
  // starts with `selectedProject` as given, empty from the project window.
  OpenProjectDialog(FlagBinding isPresented, std::vector<std::string> projects,
                    std::function<void(const std::string&)> onOpenProject, std::string selectedProject = {});

  const std::vector<std::string>& projects() const { return projects_; }
  const std::string& selectedProject() const { return selectedProject_; }

  // "Choose..." first, then one entry per name in ascending order of plain (byte-wise)
  // comparison, so the list reads the same whatever order the names came in.
  std::vector<MenuEntry> menuEntries() const;
  void select(std::string selection) { selectedProject_ = std::move(selection); }
  bool isOpenEnabled() const { return !selectedProject_.empty(); }

  void cancel();
  // With a name chosen: calls `onOpenProject` once with exactly that name, then closes the
  // dialog. With none it does nothing, as the disabled button does.
  void open();

 private:
  FlagBinding isPresented_;
  std::vector<std::string> projects_;
  std::function<void(const std::string&)> onOpenProject_;
  std::string selectedProject_;
};

}  // namespace quarnel::projects
