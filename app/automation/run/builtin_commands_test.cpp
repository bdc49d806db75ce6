// Built-in steps on the stand-in Android device: its log shows the adb commands as the device
// received them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/automation/run/builtin_commands.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/vision/recognition.hpp"
#include "base/log.hpp"
#include "testing/capturing_log_sink.hpp"

namespace quarnel::automation {
namespace {

using quarnel::testing::InferenceBackend;
using nlohmann::json;
using Commands = std::vector<std::vector<std::string>>;

TEST(SafeDismissPoint, TakesTheFirstCandidateNoGrownObstacleCovers) {
  using R = base::NormalizedRect;
  struct Case {
    std::vector<R> obstacles;
    std::optional<base::NormalizedPoint> point;
  } cases[] = {
      {{}, base::NormalizedPoint{0.1, 0.13}},
      {{R{0.05, 0.1, 0.1, 0.05}}, base::NormalizedPoint{0.9, 0.13}},
      {{R{0.0, 0.1, 1.0, 0.05}}, base::NormalizedPoint{0.1, 0.87}},  // the top row covered
      // Grown to end exactly at x = 0.1: a point on the right edge is clear.
      {{R{0.0, 0.0, 0.07, 0.2}}, base::NormalizedPoint{0.1, 0.13}},
      {{R{-0.1, -0.1, 1.2, 1.2}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto point = safeDismissPoint(c.obstacles);
    // An assertion, not an expectation: a mismatch must end the test here, because the block below
    // reads the expected point as soon as the actual one exists.
    ASSERT_EQ(point.has_value(), c.point.has_value());
    if (point) {
      EXPECT_DOUBLE_EQ(point->x, c.point->x);
      EXPECT_DOUBLE_EQ(point->y, c.point->y);
    }
  }
}

// The whole text has to be a number once its outer spaces are gone: "3x" gives 1, not 3. Zero and
// negative numbers are raised to 1, and twenty nines, too large for the integer, fall back to 1
// instead of the largest count.
TEST(BackspaceCount, ReadsASignedDecimalAndSendsAtLeastOne) {
  struct Case {
    std::string text;
    int count;
  } cases[] = {{"3", 3}, {" 12 ", 12}, {"+4", 4}, {"0", 1}, {"1", 1}, {"-4", 1}, {"abc", 1}, {"", 1}, {"3x", 1},
               {"99999999999999999999", 1}};
  for (const auto& c : cases) EXPECT_EQ(backspaceCount(c.text), c.count) << c.text;
}

struct BuiltInWorld : rig::DeviceWorld, ::testing::Test {
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Shop", {}, 0);
  model::ToolboxItemPtr item = model::ToolboxItem::make("BUILT IN", std::make_shared<model::BuiltInInteraction>());
  base::CancellationToken token;
  std::atomic<int> checks{0};

  static json screen(const std::string& package, const json& elements = json::array()) {
    return {{"package", package}, {"background", {250, 250, 250}}, {"elements", elements}};
  }
  void boot(const json& more = json::object(), json elements = json::array()) {
    json screens{{"home", screen("com.google.android.apps.nexuslauncher")},
                 {"shop", screen("com.example.shop", elements)},
                 {"page", screen("com.android.chrome")}};
    json scenario{{"launcher", "home"}, {"packages", {{"com.example.shop", {{"launch", "shop"}}}}},
                  {"urls", {{"https://shop.example/a?x=1&y=2", "page"}}}};
    // The merge is shallow: a key in `more` replaces the whole default value, so passing
    // "packages" drops the default package entry while "launcher" and "urls" stay.
    scenario.update(more);
    start(screens, "home", 1080, 2400, true, scenario);
    // The visual check is answered from the device's own state: every screen but "home" counts as
    // the app showing. A launch that lands on "home" therefore reads as an app that did not
    // appear.
    ai.stand.respond("visualCheck", [this](const InferenceBackend::PromptRequest&) {
      ++checks;
      bool inApp = android.deviceState(serial).value("screen", std::string()) != "home";
      return InferenceBackend::answer(json{{"boolValue", inApp}}.dump());
    });
  }
  void runCommand(core::BuiltInCommand command, const std::string& prompt) {
    auto builtIn = std::make_shared<model::BuiltInInteraction>();
    builtIn->setCommand(command);
    builtIn->setPrompt(prompt);
    item->setInteraction(builtIn);
    // The step runs on the engine's thread, straight through its runner and not through the step
    // execution, so nothing clears an earlier failure reason, heals a failure or marks the item.
    // The false says that the step has no failure branch.
    onEngine([&] {
      runBuiltInStep(*engine, *builtIn, StepRun{*item, *test, 0, false, token});
      return 0;
    });
  }
  // The device's commands without the foreground queries of a terminate.
  Commands commands() {
    Commands kept;
    // Filtering goes by the first word alone. Screen captures are dropped as well, so the exact
    // lists the tests compare hold only what a step does to the device.
    for (auto& command : android.shellCommands(serial))
      if (command.front() != "dumpsys" && command.front() != "grep" && command.front() != "head" &&
          command.front() != "screencap")
        kept.push_back(command);
    return kept;
  }
};

TEST_F(BuiltInWorld, TerminateOpenTerminateRunsThePackageListingAndTheLauncherIntent) {
  boot();
  // A second running device: any adb call without the bound serial is refused by adb.
  android.addRunningDevice(quarnel::testing::AndroidStandIn::uniqueAVDName("Other"));
  runCommand(core::BuiltInCommand::openApplication, "Shop");
  runCommand(core::BuiltInCommand::terminateApplication, "Terminate Application");
  // The whole list is compared, so order and extra commands count. The package listing turns
  // "Shop" into the identifier that the launch needs; the terminate stops that same package
  // although its prompt names none, then presses Home (key code 3).
  EXPECT_EQ(commands(), (Commands{{"pm", "list", "packages"},
                                  {"monkey", "-p", "com.example.shop", "-c", "android.intent.category.LAUNCHER", "1"},
                                  {"am", "force-stop", "com.example.shop"},
                                  {"am", "task", "lock", "stop", "com.example.shop"},
                                  {"input", "keyevent", "3"}}));
  EXPECT_EQ(android.deviceState(serial).value("screen", std::string()), "home");
  // Only the opening asks for a visual check; the terminate adds none.
  EXPECT_EQ(checks, 1);
}

TEST_F(BuiltInWorld, OpeningAnAppThatIsNotInstalledOrDoesNotShowFailsWithAReason) {
  // The package is installed but its launch leads to "home", which makes the visual check fail
  // after a launch that itself went through.
  boot({{"packages", {{"com.example.shop", {{"launch", "home"}}}}}});
  struct Case {
    std::string name, reason;
  } cases[] = {
      {"Maps", "No installed package matches 'Maps'."},
      {" shop", "No installed package matches ' shop'."},  // not trimmed
      {"SHOP", "After launching com.example.shop the screen does not show the app."},
  };
  // The first two names fail at the package listing. "SHOP" matches regardless of case, so it gets
  // as far as the launch and fails at the check of the screen.
  for (const auto& c : cases) {
    // Cleared for each case, so that a reason left by the case before cannot pass for this one's.
    engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    EXPECT_THROW(runCommand(core::BuiltInCommand::openApplication, c.name), injection::AutomationError) << c.name;
    EXPECT_EQ(engine->status().pendingStepFailureReason, c.reason);
  }
}

TEST_F(BuiltInWorld, AURLReachesTheDeviceAsOneQuotedWord) {
  boot();
  android.addRunningDevice(quarnel::testing::AndroidStandIn::uniqueAVDName("Other"));
  // The outer spaces are trimmed. The "&" is why quoting matters: a shell reading it bare would
  // end the command there, and the address would lose "y=2".
  runCommand(core::BuiltInCommand::openUrl, "  https://shop.example/a?x=1&y=2 ");
  EXPECT_EQ(commands(), (Commands{{"am", "start", "-a", "android.intent.action.VIEW", "-d",
                                   "https://shop.example/a?x=1&y=2"}}));
  EXPECT_EQ(android.deviceState(serial).value("screen", std::string()), "page");
  // A single quote inside the address would close a plain single-quoted word, so it has to be
  // escaped for the rest to stay within the same argument.
  runCommand(core::BuiltInCommand::openUrl, "https://x.example/'; reboot; echo '");
  EXPECT_EQ(commands().back(), (std::vector<std::string>{"am", "start", "-a", "android.intent.action.VIEW", "-d",
                                                        "https://x.example/'; reboot; echo '"}));
  // Spaces alone trim to nothing, which is a failure with its own reason.
  EXPECT_THROW(runCommand(core::BuiltInCommand::openUrl, "   "), injection::AutomationError);
  EXPECT_EQ(engine->status().pendingStepFailureReason, "The step names no URL to open.");
}

TEST_F(BuiltInWorld, BackAndKeysGoToTheBoundDevice) {
  boot();
  android.addRunningDevice(quarnel::testing::AndroidStandIn::uniqueAVDName("Other"));
  runCommand(core::BuiltInCommand::goBack, "");
  runCommand(core::BuiltInCommand::goHome, "");
  // Android's key codes: 4 is Back and 3 is Home.
  EXPECT_EQ(commands(), (Commands{{"input", "keyevent", "4"}, {"input", "keyevent", "3"}}));
}

TEST_F(BuiltInWorld, TapToDismissTapsTheFirstClearCandidate) {
  // On the 1080 by 2400 screen the menu reaches from about 0.04 to 0.24 across and 0.10 to 0.15
  // down, over the first candidate at pixel (108, 312). The tap moves to the second: 0.9 * 1080 =
  // 972 and 0.13 * 2400 = 312.
  boot(json::object(), json::array({{{"id", "menu"}, {"text", "Menu"}, {"rect", {40, 250, 220, 120}}, {"fill", {30, 90, 200}},
                         {"textColor", {255, 255, 255}}}}));
  // The menu is drawn on the shop's screen only, so the app has to be open before the tap.
  runCommand(core::BuiltInCommand::openApplication, "shop");
  const auto focusBefore = engine->status().currentFocusROI;
  runCommand(core::BuiltInCommand::tapToDismiss, "");
  EXPECT_EQ(taps(), (std::vector<std::pair<int, int>>{{972, 312}}));
  EXPECT_EQ(engine->status().currentAction, "Tapping to dismiss at (90.0%, 13.0%)");
  // Nothing was resolved to frame: the preview's focus stays where it was.
  EXPECT_EQ(engine->status().currentFocusROI, focusBefore);
}

TEST_F(BuiltInWorld, TapToDismissOnAnEmptyScreenTapsTheTopLeftCandidate) {
  boot();
  runCommand(core::BuiltInCommand::tapToDismiss, "");
  // With no obstacle the first candidate stands: 0.1 * 1080 = 108 and 0.13 * 2400 = 312.
  EXPECT_EQ(taps(), (std::vector<std::pair<int, int>>{{108, 312}}));
  EXPECT_EQ(engine->status().currentAction, "Tapping to dismiss at (10.0%, 13.0%)");
}

// Text recognition that cannot run leaves nothing to steer by: the step ends quietly, with no
// tap and nothing said.
TEST_F(BuiltInWorld, TapToDismissWithoutRecognitionEndsQuietly) {
  struct Broken final : vision::TextRecognizer {
    std::vector<vision::TextObservation> recognize(const vision::Image&) override {
      throw vision::VisionError("OCR", "no language data");
    }
  };
  recognizer = std::make_shared<Broken>();
  boot();
  auto sink = std::make_shared<quarnel::testing::CapturingLogSink>();
  // The log sink is shared by the whole process, so the previous one is kept and put back after
  // the step.
  auto previous = base::setLogSink(sink);
  runCommand(core::BuiltInCommand::tapToDismiss, "");
  base::setLogSink(previous);
  EXPECT_TRUE(taps().empty());
  // The text set at the start of the search is still there: the step never reached the one that
  // announces a tap.
  EXPECT_EQ(engine->status().currentAction, "Finding safe dismiss point...");
  // Searching backwards from position 0 can match only at the start of the line, so this rejects
  // lines that begin with the tag.
  for (const auto& line : sink->entries()) EXPECT_EQ(line.rfind("[TapToDismiss]", 0), std::string::npos) << line;
}

}  // namespace
}  // namespace quarnel::automation
