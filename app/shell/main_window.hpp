// What a main window shows (the requirements gate, then the permission gate, then the project
// screen), the two one-time milestones of passing the gates, and the Help menu's texts.
// Main executor only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/theme.hpp"
#include "base/observable.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::environment {
struct ApplicationBundle;
}

namespace quarnel::shell {

class MinimumRequirementsManager;
class PermissionsManager;

enum class MainWindowContent { requirementsGate, permissionsGate, projects };

// The views whose every appearance is reported as "view_shown" with their name.
enum class TrackedView { requirementsGate, permissionsGate, updateBlocker };
// "min_requirements_gate", "permissions_gate", "app_update_blocker".
std::string_view trackedViewName(TrackedView view);

MainWindowContent mainWindowContent(bool allSatisfied, bool localNetworkGranted);

// "Quarnel 1.4.2 (build 57)"; "?" for a part the bundle does not give as text.
std::string versionInfoText(const environment::ApplicationBundle& bundle);

struct MainWindowLooks {
  // The accent colour handed to both gates (sRGB).
  static constexpr double accentRed = 0.133, accentGreen = 0.827, accentBlue = 0.933;
  static constexpr int defaultWidth = 1200, defaultHeight = 1000, minimumWidth = 1200, minimumHeight = 840;
  static constexpr int projectPadding = 20, projectCornerRadius = 20;
  static constexpr int fabTopPadding = 12, fabTrailingPadding = 16;
  // What assistive technology says of the floating update button.
  static constexpr std::string_view fabAccessibleName = "Quarnel update available";
  static constexpr std::string_view fabAccessibleHint = "Opens update details";
  static constexpr std::string_view title = "QUARNEL";
  static constexpr std::string_view newInstanceTitle = "New Quarnel Instance";
  static constexpr std::string_view helpTitle = "Quarnel Help";
  static constexpr std::string_view copyVersionTitle = "Copy Version Info";
  static constexpr std::string_view contactSupportTitle = "Contact Support…";
  static constexpr std::string_view fileMenuTitle = "File", helpMenuTitle = "Help";
  // The File menu's last entry, as a Linux desktop puts it; it closes the window as its close
  // button does, so the same teardown runs.
  static constexpr std::string_view quitTitle = "Quit";
  static constexpr std::string_view quitShortcut = "Ctrl+Q";
  // The menu bar and its menus in the window's own dark look: the desktop's style would draw a
  // light strip over a dark window.
  static constexpr Rgba menuBarFill = ThemeLooks::groupedFill;
  static constexpr Rgba menuFill = ThemeLooks::menuFill;
  static constexpr Rgba menuText = ThemeLooks::label;
  static constexpr Rgba menuDisabledText = ThemeLooks::quaternaryLabel;
  static constexpr Rgba menuHighlight = ThemeLooks::blue;
  static constexpr Rgba menuHighlightedText = ThemeLooks::label;
  static constexpr std::string_view supportAddress = "support@quarnel.app";
};

// The root's state: the content it shows follows both models in either direction, and each
// milestone is reported once per user, only for a change seen while the window is open.
class MainWindowRoot {
 public:
  static constexpr std::string_view kPermissionsKey = "Quarnel.Analytics.HasFiredPermissionsGranted";
  static constexpr std::string_view kRequirementsKey = "Quarnel.Analytics.HasFiredMinRequirementsSatisfied";

  struct Seams {
    // Sends the event when analytics is enabled; the key is set either way.
    std::function<void(const std::string& event)> track;
    std::function<void()> openNewInstance;
    // Sends "view_shown" with the view's name when analytics is enabled.
    std::function<void(std::string_view name)> trackView;
  };

  MainWindowRoot(MinimumRequirementsManager& requirements, PermissionsManager& permissions,
                 base::UserDefaults defaults, Seams seams);

  base::Observable<MainWindowContent>& content() { return content_; }
  // The New-Instance command and the primary's answer to a second launch.
  void openNewInstance();
  // A tracked view came on screen.
  void viewShown(TrackedView view);

 private:
  void update();
  void milestone(std::string_view key, const char* event);

  MinimumRequirementsManager& requirements_;
  PermissionsManager& permissions_;
  base::UserDefaults defaults_;
  Seams seams_;
  base::Observable<MainWindowContent> content_{MainWindowContent::requirementsGate};
  base::Subscription requirementsSubscription_, permissionsSubscription_;
};

}  // namespace quarnel::shell
