/*
 * Checks the display rules through plain calls, with no Qt objects or running session. The rules
 * for panels, build lines and connection rows run through tables of inputs and expected results,
 * while the remaining checks are single expectations. Each test builds its own data and shares
 * nothing with the others, so they can run in any order. Expected texts are spelled out as
 * literals, so a change of wording in the looks constants must be repeated here.
 */
#include "app/ui/authoring/authoring_looks.hpp"

#include <gtest/gtest.h>

namespace quarnel::ui::authoring {
namespace {

TEST(AuthoringLooks, TheOverlayAndTheHudPickWhatTheSessionStateCallsFor) {
  // One row per combination that matters: a goal is ignored when nothing runs, and an empty goal
  // differs from an unset one.
  struct Case {
    bool running;
    std::optional<std::string> goal;
    OverlayPanel panel;
  };
  for (const auto& c : std::vector<Case>{{false, "Login", OverlayPanel::none},
                                         {true, std::nullopt, OverlayPanel::setupBanner},
                                         {true, "", OverlayPanel::hud},
                                         {true, "Login", OverlayPanel::hud}}) {
    EXPECT_EQ(overlayPanel(c.running, c.goal), c.panel);
  }
  EXPECT_EQ(hudStatus(true, true), HudStatus::paused);  // paused wins over running
  EXPECT_EQ(hudStatus(true, false), HudStatus::running);
  EXPECT_EQ(hudStatus(false, false), HudStatus::finished);
  EXPECT_EQ(hudStatusSymbol(HudStatus::paused), "pause.circle.fill");
  EXPECT_EQ(hudPauseSymbol(true), "play.fill");
  EXPECT_EQ(hudPauseHelp(false), "Pause");
  EXPECT_EQ(hudActivityText(""), "Authoring tests…");
  // An optional that is set but holds an empty string, the case a mere presence test would let
  // through.
  EXPECT_FALSE(hudShowsGoalLine(std::string()));
  EXPECT_TRUE(hudShowsGoalLine(std::string("Login")));
  EXPECT_EQ(setupBannerTitle(""), "Preparing the device…");
  EXPECT_EQ(authorButtonHelp(0), "Use Quarnel to author 1+ tests from a natural-language prompt");
  EXPECT_EQ(authorButtonHelp(1), "A Quarnel authoring session is already running");
}

// Covers the precedence between the two pipelines and the fall through to an empty line.
TEST(AuthoringLooks, TheBuildLineFollowsAPipelineOnlyWhileItIsInProgress) {
  using Step = platform::BuildPipelineState::Step;
  using Kind = platform::AndroidBuildState::Kind;
  struct Case {
    const char* name;
    Step ios;
    Kind android;
    std::string line;
  };
  for (const auto& c : std::vector<Case>{{"iOS wins when both build", Step::buildingApp, Kind::buildingApp, "ios"},
                                         {"Android while iOS idles", Step::idle, Kind::installingApp, "android"},
                                         {"finished or failed show nothing", Step::readyToRun, Kind::failed, ""},
                                         {"iOS failed, Android checks", Step::failed, Kind::checkingEmulator, "android"}}) {
    // Adds the row's name to a failure, since the loop reports the same source line for every row.
    SCOPED_TRACE(c.name);
    // The two messages differ and neither is empty, so the result shows which pipeline was picked,
    // and "" can only mean neither.
    EXPECT_EQ(buildProgressMessage({c.ios, std::nullopt}, "ios", {c.android, std::nullopt}, "android"), c.line);
  }
}

TEST(AuthoringLooks, TheConnectionRowFollowsThePreviewsPhaseAndHidesWhileDisconnected) {
  using Kind = injection::ConnectionPhase::Kind;
  using Tint = ConnectionRowTint;
  // Parentheses give 300 copies of 'x'; braces would be read as a list of characters instead. The
  // length would expose any shortening of the failure text.
  const std::string longFailure(300, 'x');
  struct Case {
    injection::ConnectionPhase phase;
    std::optional<ConnectionRow> row;
  };
  constexpr std::string_view antenna = "antenna.radiowaves.left.and.right";
  for (const auto& c : std::vector<Case>{
           {{Kind::disconnected, ""}, std::nullopt},
           {{Kind::booting, ""}, ConnectionRow{antenna, Tint::accent, 0.75, "Booting…", true}},
           {{Kind::scanning, ""}, ConnectionRow{antenna, Tint::accent, 0.75, "Scanning for window…", true}},
           {{Kind::connecting, ""}, ConnectionRow{antenna, Tint::accent, 0.75, "Connecting…", true}},
           {{Kind::connected, ""}, ConnectionRow{"checkmark.circle.fill", Tint::green, 0.85, "Connected", false}},
           // The failure's own text, unchanged however long, and no spinner.
           {injection::ConnectionPhase::failed(longFailure),
            ConnectionRow{"exclamationmark.triangle.fill", Tint::orange, 0.85, longFailure, false}},
       }) {
    // The rows carry no name, so the trace identifies the phase by its numeric kind.
    SCOPED_TRACE(static_cast<int>(c.phase.kind));
    // Compares whole optionals: an unset row equals only another unset one, and set rows must
    // match in every field, with the opacities compared exactly.
    EXPECT_EQ(setupBannerConnectionRow(c.phase), c.row);
  }
}

// Only goals that fell short are told, each by its name with the engine's reason; complete
// goals and actionable failures (the blocker sheet's) are not.
TEST(AuthoringLooks, ASessionsEndTellsTheGoalsThatFellShortWithTheEnginesReasons) {
  using namespace exploration;
  const std::string spent = "Step budget exhausted before any step was committed.";
  // Mixes outcomes that give a note (indexes 1, 3 and 4) with ones that don't (0 and 2). The null
  // pointers are harmless here because sessionEndNotes reads only the reason.
  const std::vector<ExplorationGoalOutcome> outcomes{
      GoalComplete{nullptr, std::nullopt, 100},
      GoalBudgetExhausted{spent},
      AuthoringActionableFailure::noActiveProject(),
      GoalPartial{nullptr, "Planner unavailable: busy", 0},
      GoalPartial{nullptr, "Session cancelled.", 0},
  };
  // Index 1 gives "Orders", 3 gives "Basket" and 4 gives "Profile". Had names been counted by
  // notes instead of outcomes, the first note would wrongly read "Sign in".
  EXPECT_EQ(sessionEndNotes({"Sign in", "Orders", "Settings", "Basket", "Profile"}, outcomes),
            (std::vector<SessionEndNote>{{"Orders", spent}, {"Basket", "Planner unavailable: busy"},
                                         {"Profile", "Session cancelled."}}));
  // Fewer names than outcomes leave the rest unnamed; no outcome, no note.
  EXPECT_EQ(sessionEndNotes({}, {GoalBudgetExhausted{spent}}), (std::vector<SessionEndNote>{{"", spent}}));
  // The loop follows the outcomes, so a name without an outcome is ignored.
  EXPECT_TRUE(sessionEndNotes({"Sign in"}, {}).empty());
}

}  // namespace
}  // namespace quarnel::ui::authoring
