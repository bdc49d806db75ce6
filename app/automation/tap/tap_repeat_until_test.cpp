// Repeat-until tapping against a stand-in counter screen whose "Add one" button moves it to the
// next value, read with real Tesseract; the condition checks are answered by the loopback
// backend from the screen the device shows.
#include "app/automation/tap/tap_repeat_until.hpp"

#include <gtest/gtest.h>

#include "app/automation/tap/tap_road.hpp"
#include "app/automation/testing/automation_rig.hpp"

namespace quarnel::automation {
namespace {

using nlohmann::json;
using testing::InferenceBackend;
using testing::Screen;

// Exercises the repeat-until loop at three levels. The stuck-value tracker is first fed plain
// lists; then the loop runs against a counter whose screens change with real taps, and the check
// answers from the screen then showing, so the taps themselves drive the condition. The last
// fixture shows one fixed picture and counts taps and checks, which lets a test set exactly when
// the condition turns true, the stop key goes down or a check fails. Handlers and tap steps share
// the fixture's counters, so tests running several cases reset them before each.
std::optional<std::string> seen(const char* value) {
  // Null stands for a check that reported no value at all, as distinct from an empty string, which
  // the tracker trims and then ignores as well.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// For three equal values the first is stored with a count of 0, the second raises it to 1, and the
// third raises it to 2, which is over the limit and is reported at index 2.
TEST(StuckValueTracker, AValueIsStuckOnItsThirdSightingInARow) {
  struct Case {
    std::vector<const char*> values;
    int stuckAt;  // index of the observation that reports stuck; -1 for none
  } cases[] = {
      {{"3", "3", "3"}, 2},
      {{"3", "4", "4"}, -1},
      {{" 3 ", "3", "3\n"}, 2},           // trimmed before comparing
      {{"3", nullptr, "3", "", "3"}, 4},  // no value between equal ones does not break the run
      {{"3", "3", "4", "4", "3"}, -1},    // a change starts the count afresh
      {{nullptr, "", "  ", nullptr}, -1},
  };
  for (const auto& c : cases) {
    // A new tracker for each case, because the last value and the count would otherwise carry
    // over.
    StuckValueTracker tracker;
    int stuckAt = -1;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (auto stuck = tracker.observe(seen(c.values[i]))) {
        EXPECT_EQ(*stuck, "3");
        // Keeps the first report's index, since a tracker goes on reporting while the same value
        // is seen.
        if (stuckAt < 0) stuckAt = int(i);
      }
    }
    // The first value may be null, and streaming a null character pointer is undefined, hence the
    // substitute.
    EXPECT_EQ(stuckAt, c.stuckAt) << c.values.size() << " values starting '" << (c.values[0] ? c.values[0] : "") << "'";
  }
}

using rig::kHeight;
using rig::kWidth;

// Counter screens c0 ... c5; the button of each goes to the next, up to `stuckAt` whose button
// does nothing.
json counterScreens(int stuckAt = 5) {
  json screens = json::object();
  for (int n = 0; n <= 5; ++n) {
    Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
    // The count must stay element 0 and the button element 1, as the tap action below is attached
    // by index.
    screen.elements.push_back({.text = "Count " + std::to_string(n), .frame = {60, 200, 420, 90}, .fontSize = 44});
    screen.elements.push_back({.text = "Add one",
                               .frame = {90, 700, 360, 100},
                               .shape = testing::ElementShape::roundedRectangle,
                               .fill = {30, 90, 200},
                               .textColor = {255, 255, 255},
                               .fontSize = 40});
    auto drawn = testing::android::scenarioScreen(screen);
    // With stuckAt 2 the buttons of c0 and c1 lead on and the one on c2 has no action, so the
    // counter stays at 2 however often it is tapped. With the default of 5, just c5 is a dead end.
    if (n < stuckAt) drawn["elements"][1]["tap"] = {{"goTo", "c" + std::to_string(n + 1)}};
    screens["c" + std::to_string(n)] = drawn;
  }
  return screens;
}

struct RepeatUntil : ::testing::Test, rig::DeviceWorld {
  std::vector<std::string> conditions;  // what each check was asked
  // The check answers from the screen the device shows: the counter's value, and whether it
  // has reached three.
  void answerByScreen() {
    ai.stand.respond("visualCheck", [this](const InferenceBackend::PromptRequest& prompt) {
      conditions.push_back(prompt.params.value("assertion", std::string()));
      EXPECT_TRUE(prompt.image);
      // The loop has to ask for the observed value, or the stuck-value rule would have nothing to
      // compare.
      EXPECT_EQ(prompt.params.value("reportValue", false), true);
      const auto screen = android.deviceState(serial).value("screen", std::string("c0"));
      // Screen names are a letter and the number shown, so "c3" gives 3.
      const int value = std::stoi(screen.substr(1));
      return InferenceBackend::answer(json{{"boolValue", value >= 3},
                                           {"reasoning", "the counter reads " + std::to_string(value)},
                                           {"observedValue", std::to_string(value)}}
                                          .dump());
    });
  }
  bool tapStep() {
    // Memory is tried first and the screen is analysed only when that fails, so a later round can
    // reuse what an earlier tap recorded.
    return engine->tap().tapFromMemory("Add one", 1) ||
           engine->tap().analyzeTapTarget("Add one", core::RegionOfInterest::all, 1, true, false);
  }
  bool repeat(const std::string& until) {
    return onEngine([&] { return engine->tap().repeatTapUntil(until, [this] { return tapStep(); }); });
  }
};

TEST_F(RepeatUntil, TapsUntilTheCounterShowsThreeAndChecksBeforeEveryTap) {
  start(counterScreens(), "c0", kWidth, kHeight);
  answerByScreen();

  ASSERT_TRUE(repeat("counter shows 3"));

  // Checks see 0, 1, 2 and 3. The first three are each followed by a tap and the fourth ends the
  // loop, so there is one check more than taps.
  EXPECT_EQ(taps().size(), 3u);
  EXPECT_EQ(aiCalls("visualCheck"), 4u);
  EXPECT_EQ(conditions, std::vector<std::string>(4, "counter shows 3"));
  // The total equals the number of visual checks, which shows that finding the button took no AI
  // request.
  EXPECT_EQ(aiCalls(), 4u);  // the button is tapped by its text, then from memory
  EXPECT_EQ(android.deviceState(serial).value("screen", ""), "c3");
  main->runDue();
  EXPECT_EQ(engine->status().lastAnalysisResult, "Repeat-until condition met after 3 tap round(s).");
  EXPECT_EQ(engine->status().currentAction, "Repeat-until met: 'counter shows 3'");
  EXPECT_FALSE(engine->status().pendingStepFailureReason);
}

TEST_F(RepeatUntil, AConditionThatAlreadyHoldsMakesNoTap) {
  start(counterScreens(), "c3", kWidth, kHeight);
  answerByScreen();
  ASSERT_TRUE(repeat("counter shows 3"));
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(aiCalls(), 1u);
  // The first check already holds, and the loop reports the rounds completed before it: 1 - 1 = 0.
  EXPECT_EQ(engine->status().lastAnalysisResult, "Repeat-until condition met after 0 tap round(s).");
}

TEST_F(RepeatUntil, AValueTheTapsNoLongerChangeStopsTheLoop) {
  start(counterScreens(/*stuckAt=*/2), "c0", kWidth, kHeight);
  answerByScreen();

  EXPECT_FALSE(repeat("counter shows 3"));

  // 0, 1, then 2 seen three times: two taps had no effect.
  EXPECT_EQ(taps().size(), 4u);
  // Taps one and two move the counter to 2, taps three and four leave it there. The fifth check is
  // the third sighting of 2 and stops the loop before a fifth tap.
  EXPECT_EQ(aiCalls("visualCheck"), 5u);
  const std::string text = "Value stuck at '2' \u2014 repeating the tap no longer changes it.";
  EXPECT_EQ(engine->status().lastAnalysisResult, text);
  // The same text goes to the analysis line and to the failure reason, so the step fails with an
  // explanation.
  EXPECT_EQ(engine->status().pendingStepFailureReason, text);
}

// The loop over a fixed screen with a counted tap step, for the budget and the ways out.
struct RepeatUntilBudget : ::testing::Test {
  inference::test::InferenceFixture ai;
  rig::EngineWorld world;
  // Declared after the AI fixture and the world, so it is destroyed before both of them.
  std::unique_ptr<AutomationCommandCenter> engine;
  bool stopKey = false;
  int tapsMade = 0;
  int checks = 0;

  // Builds a complete new engine, which is why one test below calls it again to start a case
  // afresh.
  void SetUp() override {
    ai.tracker->setMainExecutor(world.main);
    auto deps = world.dependencies(ai.client, ai.tracker);
    // Reads the member at the time of the call, so a test can press the key while the loop is
    // running.
    deps.stopKeyHeld = [this] { return stopKey; };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    const auto png = *vision::ImageUtils::pngData(inference::test::InferenceFixture::screenshot());
    // Hands out the same picture for each capture. The lambda owns a copy of the bytes, since the
    // local is gone once setup returns.
    engine->setRequestFreshScreenshot(
        [png] { return std::optional<injection::ScreenImage>(injection::ScreenImage(png.begin(), png.end())); });
  }
  // The check holds from its `firstTrue`-th answer on (1-based; 0 for never).
  void holdFrom(int firstTrue) {
    ai.stand.respond("visualCheck", [this, firstTrue](const InferenceBackend::PromptRequest&) {
      ++checks;
      // Once reached, the condition stays true for later checks; with 0 it stays false throughout.
      const bool holds = firstTrue > 0 && checks >= firstTrue;
      // No observed value is sent, so the stuck-value rule stays out of the way and the loop can
      // run to its full budget.
      return InferenceBackend::answer(json{{"boolValue", holds}, {"reasoning", "looked"}}.dump());
    });
  }
  bool repeat(std::function<bool()> tapStep = {}) {
    // An empty function means the default step, which counts the tap and reports that the target
    // was found. A step passed in has to do its own counting.
    if (!tapStep) tapStep = [this] {
      ++tapsMade;
      return true;
    };
    return world.onEngine([&] { return engine->tap().repeatTapUntil("the page shows Done", tapStep); });
  }
};

// Fifty rounds of check and tap make 50 checks, and the look after the last tap is number 51. A
// condition that turns true exactly there still counts as met, with 50 rounds reported.
TEST_F(RepeatUntilBudget, FiftyTapsAreTheBudgetWithOneLastCheckAfterThem) {
  struct Case {
    int firstTrue;
    bool met;
    std::string analysis;
  } cases[] = {
      {51, true, "Repeat-until condition met after 50 tap round(s)."},
      {0, false, "Repeat-until condition 'the page shows Done' not met after 50 taps."},
  };
  for (const auto& c : cases) {
    tapsMade = checks = 0;
    // Both cases share one engine, so a reason left from before must not be taken for this case's
    // outcome.
    engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    holdFrom(c.firstTrue);
    EXPECT_EQ(repeat(), c.met);
    EXPECT_EQ(tapsMade, 50);
    EXPECT_EQ(checks, 51);
    EXPECT_EQ(engine->status().lastAnalysisResult, c.analysis);
    EXPECT_EQ(engine->status().pendingStepFailureReason, c.met ? std::nullopt : std::optional(c.analysis));
  }
}

TEST_F(RepeatUntilBudget, AMetConditionCountsEveryQueuedRecheckAsConfirmed) {
  engine->update(&ActiveRun::tapValidationSequence, 4);
  // Taps 2 to 4 are still open at this point. Meeting the condition settles the sequence, which
  // lifts the highest validated number from 1 to 4.
  engine->update(&ActiveRun::highestValidatedTapSequence, 1);
  // The first check is false and leads to one tap; the second is true and ends the loop.
  holdFrom(2);
  ASSERT_TRUE(repeat());
  EXPECT_EQ(tapsMade, 1);
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 4);
}

TEST_F(RepeatUntilBudget, TheStopKeyOrCancellationEndsTheLoopSilently) {
  holdFrom(0);
  // The key goes down during the second tap.
  EXPECT_FALSE(repeat([&] {
    // Pressed inside the second tap, the key is noticed at the head of round three, before that
    // round's check, which leaves two taps and two checks.
    stopKey = ++tapsMade == 2;
    return true;
  }));
  EXPECT_EQ(tapsMade, 2);
  EXPECT_EQ(checks, 2);
  // Unlike a stuck value or a missing target, a stop leaves no failure reason behind.
  EXPECT_FALSE(engine->status().pendingStepFailureReason);

  // Released again so that the cancelled token alone ends the next run.
  stopKey = false;
  base::CancellationToken cancel;
  cancel.cancel();
  EXPECT_FALSE(world.onEngine([&] {
    // Called directly because the repeat helper passes no token.
    return engine->tap().repeatTapUntil(
        "x", [] { return true; }, cancel);
  }));
  // Still two: a token cancelled beforehand ends the loop before its first check.
  EXPECT_EQ(checks, 2);
  EXPECT_FALSE(engine->status().pendingStepFailureReason);
}

TEST_F(RepeatUntilBudget, ATargetThatIsGoneEndsTheLoopWithItsReason) {
  holdFrom(0);
  EXPECT_FALSE(repeat([] { return false; }));
  // The check precedes the tap, so one was made before the target turned out to be missing.
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(engine->status().pendingStepFailureReason,
            "Tap target not found while repeating until 'the page shows Done'.");
}

TEST_F(RepeatUntilBudget, ChecksThatCannotBeMadeThrowWithTheirReasonsAfterTheTapsMade) {
  struct Case {
    bool screenLost;  // else the AI service gives no answer
    std::string reason, thrown;
  } cases[] = {
      {true, "Could not capture the screen to verify the repeat-until condition.",
       "The device screen could not be captured to evaluate the repeat-until condition."},
      {false,
       "The repeat-until condition could not be evaluated \u2014 the AI service did not respond. This is not "
       "evidence the condition was false.",
       "The AI evaluation service did not respond while evaluating the repeat-until condition."},
  };
  for (const auto& c : cases) {
    // Brings back a working screenshot source and an empty status after the case that took the
    // screen away.
    SetUp();
    tapsMade = checks = 0;
    holdFrom(0);
    // After the first tap the screen or the service goes away.
    const auto tapStep = [&] {
      ++tapsMade;
      if (c.screenLost) {
        // A source that returns nothing makes the capture fail at the start of the second check.
        engine->setRequestFreshScreenshot([] { return std::optional<injection::ScreenImage>(); });
      } else {
        // Three failing replies are queued so that a request tried up to three times still ends
        // without an answer.
        ai.stand.script("visualCheck", {InferenceBackend::reply(503, ""), InferenceBackend::reply(503, ""),
                                        InferenceBackend::reply(503, "")});
      }
      return true;
    };
    try {
      repeat(tapStep);
      // Reached only when nothing was thrown; without it such a run could slip past the checks in
      // the handler.
      ADD_FAILURE() << "expected the check to throw";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.kind(), AutomationError::Kind::evaluationUnavailable);
      EXPECT_EQ(error.first(), c.thrown);
    }
    EXPECT_EQ(tapsMade, 1);
    // The loop sets this reason before it throws, so it is still there after the exception. Its
    // wording differs from the exception's text, and both are compared.
    EXPECT_EQ(engine->status().pendingStepFailureReason, c.reason);
  }
}

}  // namespace
}  // namespace quarnel::automation
