// What the authoring popover, the heads-up display and the setup banner show, as data: their
// measures, colours and texts, and the rules that pick a panel, an icon or a line. QML binds to
// these; nothing here knows Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exploration/goals.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_types.hpp"

namespace quarnel::ui::authoring {

struct AuthoringPopoverLooks {
  static constexpr double spacing = 12, minWidth = 460, idealWidth = 520, minHeight = 380;
  static constexpr std::string_view headerSymbol = "rectangle.badge.sparkles";
  static constexpr std::string_view title = "Author with Quarnel";
  static constexpr std::string_view instruction =
      "What should Quarnel author? You can describe a single test, or several at once — one per line or labeled per goal.";
  static constexpr std::string_view placeholder =
      "e.g., \"Author a test for the paywall functionality\"\n"
      "\n"
      "Or several goals at once:\n"
      "  Create account: validate password ≥8 chars, submit only enables on valid form…\n"
      "  Login: use a known credential, verify session persists across relaunch…\n"
      "  Forgot password: tap the link and verify the reset prompt appears…";
  static constexpr double promptFontSize = 15, placeholderOpacity = 0.55, placeholderPadding = 14;
  static constexpr double editorPadding = 8, editorFillOpacity = 0.04, editorEdgeOpacity = 0.18, editorCornerRadius = 6;
  static constexpr double editorMinHeight = 160, editorIdealHeight = 220, editorMaxHeight = 360;
  static constexpr std::string_view explanation =
      "Quarnel will explore your app and author each described test live in the tray, creating new test stacks as it goes.";
  static constexpr std::string_view errorSymbol = "exclamationmark.circle.fill";
  static constexpr double errorSpacing = 6, errorIconOpacity = 0.85;
  static constexpr double progressSpacing = 6, spinnerSize = 18;
  static constexpr std::string_view progressText = "Evaluating provided requirements…";
  static constexpr std::string_view cancelTitle = "Cancel";
  static constexpr std::string_view startTitle = "Start exploring";
};

// The editor's button that opens the popover; it cannot be clicked while a session runs.
struct AuthorButtonLooks {
  static constexpr std::string_view symbol = "rectangle.badge.sparkles";
  static constexpr std::string_view title = "Quarnel Create";
  static constexpr double spacing = 5, padX = 10, padY = 5, cornerRadius = 6, fillOpacity = 0.1;
  // The outline: a stroke this wide centred on the edge and clipped to the shape, so half shows.
  static constexpr double outlineWidth = 1;
  static constexpr std::string_view idleHelp = "Use Quarnel to author 1+ tests from a natural-language prompt";
  static constexpr std::string_view busyHelp = "A Quarnel authoring session is already running";
};
std::string_view authorButtonHelp(std::int64_t sessionsUnderWay);

// The dark panel the heads-up display and the setup banner share.
struct AuthoringPanelLooks {
  static constexpr double padX = 12, padY = 10, cornerRadius = 8, fillOpacity = 0.5, edgeOpacity = 0.08;
  static constexpr double spinnerSize = 18;
  static constexpr double overlayPadX = 4, overlayPadTop = 4;
};

struct AuthoringHudLooks {
  static constexpr double spacing = 10, iconSize = 16, iconTopPad = 1, textSpacing = 3, buttonSpacing = 6;
  static constexpr double goalFontSize = 12, goalOpacity = 0.82;
  static constexpr double activityFontSize = 11, activityOpacity = 0.55;
  static constexpr int activityMaxLines = 3;
  static constexpr std::string_view idleActivity = "Authoring tests…";
  static constexpr double buttonFontSize = 11, buttonPadX = 8, buttonPadY = 4, buttonCornerRadius = 4;
  static constexpr double buttonFillOpacity = 0.06, buttonPressedFillOpacity = 0.15, buttonPressedOpacity = 0.85;
  static constexpr double pauseTintOpacity = 0.7, stopTintOpacity = 0.9;
  static constexpr double statusIconOpacity = 0.85;
  static constexpr std::string_view stopSymbol = "stop.fill";
  static constexpr std::string_view stopHelp = "Stop";
};

enum class HudStatus { paused, running, finished };

// The first matching row decides: paused, running, otherwise finished.
HudStatus hudStatus(bool isRunning, bool isPaused);
std::string_view hudStatusSymbol(HudStatus status);  // empty for the spinner
std::string_view hudPauseSymbol(bool isPaused);
std::string_view hudPauseHelp(bool isPaused);
// The activity line: the label, or the idle text while it is empty.
std::string hudActivityText(const std::string& activityLabel);
// The goal line shows only a set, non-empty name.
bool hudShowsGoalLine(const std::optional<std::string>& currentGoalName);

enum class OverlayPanel { none, setupBanner, hud };

// Not running: nothing; running without a goal: the banner; with a goal (even empty): the HUD.
OverlayPanel overlayPanel(bool isRunning, const std::optional<std::string>& currentGoalName);

struct SetupBannerLooks {
  static constexpr double spacing = 8, titleSpacing = 10, rowSpacing = 8;
  static constexpr double titleFontSize = 12, lineFontSize = 11, lineOpacity = 0.6, symbolSize = 10, symbolTopPad = 2;
  static constexpr int lineMaxLines = 3;
  static constexpr std::string_view idleTitle = "Preparing the device…";
  static constexpr std::string_view cancelHelp = "Cancel session";
  static constexpr std::string_view cancelSymbol = "stop.fill";
  static constexpr double cancelOpacity = 0.9;
  static constexpr std::string_view buildSymbol = "hammer.fill";
  static constexpr double buildSymbolOpacity = 0.75;
};

// The title: the label, or the idle text while it is empty.
std::string setupBannerTitle(const std::string& activityLabel);
// The build line: the iOS pipeline's message while it is in progress, else the Android one's
// while that is, else empty (the row is hidden).
std::string buildProgressMessage(const platform::BuildPipelineState& ios, const std::string& iosMessage,
                                 const platform::AndroidBuildState& android, const std::string& androidMessage);


// The banner's connection row: its symbol and colour, its text and whether a spinner turns
// beside it. None while the preview is disconnected (the row is hidden).
enum class ConnectionRowTint { accent, green, orange };
struct ConnectionRow {
  std::string_view symbol;
  ConnectionRowTint tint;
  double symbolOpacity;
  std::string text;
  bool spinner;
  bool operator==(const ConnectionRow&) const = default;
};
std::optional<ConnectionRow> setupBannerConnectionRow(const injection::ConnectionPhase& phase);

// What the window tells once a session has ended, beside the button that started it: each goal
// that ended short of its goal (a partial outcome, or its step budget spent before any step)
// with the engine's own reason. Complete goals give no note, nor do actionable failures, which
// the editor's blocker sheet shows.
struct SessionEndNote {
  std::string goalName;
  std::string reason;
  bool operator==(const SessionEndNote&) const = default;
};
// `goalNames` and `outcomes` are in goal order; a missing name is left empty.
std::vector<SessionEndNote> sessionEndNotes(const std::vector<std::string>& goalNames,
                                            const std::vector<exploration::ExplorationGoalOutcome>& outcomes);

// The notes' panel: the dark panel of the heads-up display, its goal and activity lines.
struct SessionEndLooks {
  static constexpr double width = 380, spacing = 10, noteSpacing = 8, gap = 8;
  static constexpr std::string_view symbol = "exclamationmark.triangle.fill";
  static constexpr double symbolOpacity = 0.85;
  static constexpr std::string_view closeSymbol = "xmark";
  static constexpr std::string_view closeHelp = "Dismiss";
};

}  // namespace quarnel::ui::authoring

namespace quarnel::ui::authoring {

// The colours the authoring panels, the popover and the reasoning tile share, as sRGB.
struct AuthoringRgb {
  double red, green, blue;
};
struct AuthoringColours {
  static constexpr AuthoringRgb accent{0.133, 0.827, 0.933};
  static constexpr AuthoringRgb lightAccent{0.404, 0.91, 0.976};
  static constexpr AuthoringRgb tileFill{0.17, 0.17, 0.22};
  // The window's own background, behind the popover.
  static constexpr AuthoringRgb windowFill{0.063, 0.067, 0.078};
};

// The read-only tile of one reasoning step among a test's steps.
struct ReasoningTileLooks {
  static constexpr double spacing = 8, inset = 12, minHeight = 90, cornerRadius = 8, edgeWidth = 1;
  static constexpr double headerSpacing = 6, spinnerSize = 18, iconSize = 12, titleFontSize = 12;
  static constexpr double bodyFontSize = 13, bodyOpacity = 0.95, promptAnimationMs = 220;
  static constexpr std::string_view observedSymbol = "wand.and.stars";
};

}  // namespace quarnel::ui::authoring
