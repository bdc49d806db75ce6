/*
 * Turns session, build and connection state into the texts, symbols and rows that the authoring
 * panels show. Each function works from its arguments and fixed constants alone, so calls may come
 * in any order. None calls another, so the pieces of one panel agree only when the caller passes
 * the same state to each. Returned string views point at text with static lifetime, while
 * std::string results are owned copies.
 */
#include "app/ui/authoring/authoring_looks.hpp"

namespace quarnel::ui::authoring {

HudStatus hudStatus(bool isRunning, bool isPaused) {
  // Tested before isRunning, so a session that is both running and paused reads as paused, and so
  // does (false, true).
  if (isPaused) return HudStatus::paused;
  return isRunning ? HudStatus::running : HudStatus::finished;
}

std::string_view hudStatusSymbol(HudStatus status) {
  switch (status) {
    case HudStatus::paused:
      return "pause.circle.fill";
    case HudStatus::running:
      return "";
    case HudStatus::finished:
      return "checkmark.circle.fill";
  }
  // Reached only by a value outside the enumerators, which then gets the same empty symbol as
  // running.
  return "";
}

std::string_view hudPauseSymbol(bool isPaused) { return isPaused ? "play.fill" : "pause.fill"; }
std::string_view hudPauseHelp(bool isPaused) { return isPaused ? "Resume" : "Pause"; }

std::string hudActivityText(const std::string& activityLabel) {
  // The idle text is a string_view, which doesn't convert to std::string implicitly, hence the
  // explicit construction.
  return activityLabel.empty() ? std::string(AuthoringHudLooks::idleActivity) : activityLabel;
}

bool hudShowsGoalLine(const std::optional<std::string>& currentGoalName) {
  // The presence test must come first, because an unset optional may not be dereferenced.
  return currentGoalName && !currentGoalName->empty();
}

OverlayPanel overlayPanel(bool isRunning, const std::optional<std::string>& currentGoalName) {
  if (!isRunning) return OverlayPanel::none;
  // Presence decides here, not content: a goal of "" still picks the HUD, and hudShowsGoalLine
  // then hides its goal line.
  return currentGoalName ? OverlayPanel::hud : OverlayPanel::setupBanner;
}

std::string setupBannerTitle(const std::string& activityLabel) {
  return activityLabel.empty() ? std::string(SetupBannerLooks::idleTitle) : activityLabel;
}

std::string buildProgressMessage(const platform::BuildPipelineState& ios, const std::string& iosMessage,
                                 const platform::AndroidBuildState& android, const std::string& androidMessage) {
  using Step = platform::BuildPipelineState::Step;
  using Kind = platform::AndroidBuildState::Kind;
  // An iOS step in progress returns at once, even with an empty message, so Android is consulted
  // only after idle, readyToRun or failed.
  switch (ios.step) {
    case Step::extractingMinIOSVersion:
    case Step::detectingSimulator:
    case Step::bootingSimulator:
    case Step::buildingApp:
    case Step::extractingAppName:
    case Step::installingApp:
    case Step::openingSimulator:
      return iosMessage;
    case Step::idle:
    case Step::readyToRun:
    case Step::failed:
      break;
  }
  switch (android.kind) {
    case Kind::checkingEmulator:
    case Kind::startingEmulator:
    case Kind::buildingApp:
    case Kind::installingApp:
      return androidMessage;
    case Kind::idle:
    case Kind::readyToRun:
    case Kind::failed:
      break;
  }
  return "";
}

std::string_view authorButtonHelp(std::int64_t sessionsUnderWay) {
  return sessionsUnderWay > 0 ? AuthorButtonLooks::busyHelp : AuthorButtonLooks::idleHelp;
}

std::optional<ConnectionRow> setupBannerConnectionRow(const injection::ConnectionPhase& phase) {
  using Kind = injection::ConnectionPhase::Kind;
  // The view refers to a literal, so the returned row may keep it after this function ends.
  constexpr std::string_view antenna = "antenna.radiowaves.left.and.right";
  switch (phase.kind) {
    case Kind::disconnected:
      return std::nullopt;
    case Kind::booting:
      return ConnectionRow{antenna, ConnectionRowTint::accent, 0.75, "Booting…", true};
    case Kind::scanning:
      return ConnectionRow{antenna, ConnectionRowTint::accent, 0.75, "Scanning for window…", true};
    case Kind::connecting:
      return ConnectionRow{antenna, ConnectionRowTint::accent, 0.75, "Connecting…", true};
    case Kind::connected:
      return ConnectionRow{"checkmark.circle.fill", ConnectionRowTint::green, 0.85, "Connected", false};
    case Kind::failed:
      // Only this phase shows the message it carries; the row's text owns a copy, so it doesn't
      // depend on phase staying alive.
      return ConnectionRow{"exclamationmark.triangle.fill", ConnectionRowTint::orange, 0.85, phase.message, false};
  }
  return std::nullopt;
}

std::vector<SessionEndNote> sessionEndNotes(const std::vector<std::string>& goalNames,
                                            const std::vector<exploration::ExplorationGoalOutcome>& outcomes) {
  std::vector<SessionEndNote> notes;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    // Names pair with outcomes by index, including outcomes that give no note, so skipping one
    // never shifts later names.
    const auto name = i < goalNames.size() ? goalNames[i] : std::string();
    if (const auto* partial = std::get_if<exploration::GoalPartial>(&outcomes[i])) {
      notes.push_back({name, partial->reason});
    } else if (const auto* spent = std::get_if<exploration::GoalBudgetExhausted>(&outcomes[i])) {
      notes.push_back({name, spent->reason});
    }
  }
  return notes;
}

}  // namespace quarnel::ui::authoring
