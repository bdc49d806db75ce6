// Wait conditions and the delay and wait steps, on the stand-in Android device with the
// loopback backend and the engine's manual clock.
#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/automation/run/step_runners.hpp"
#include "app/automation/run/wait_conditions.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using quarnel::testing::InferenceBackend;
using nlohmann::json;

// One label on a near-white background, 880 wide from x 100. `after` becomes the screen's
// `afterScreencaps` entry; the default null leaves that key out, so the screen stays as it is
// however often it is captured.
json screenWith(const std::string& text, const json& after = nullptr) {
  json screen{{"background", {250, 250, 250}},
              {"elements", {{{"id", "label"}, {"text", text}, {"rect", {100, 800, 880, 140}}}}}};
  if (!after.is_null()) screen["afterScreencaps"] = after;
  return screen;
}

double secondsOf(base::Clock::Duration pause) { return std::chrono::duration<double>(pause).count(); }

// Blank means nothing but white space, so a text of spaces and a newline gives the loading plan.
// The comparison covers all five fields, including the reversed polarity and `isOracle` being
// false.
TEST(WaitConditionPlan, BuildsTheLoadingPlanForBlankTextAndTakesTheQuotedTarget) {
  auto loading = WaitConditionPlan::make("  \n ");
  EXPECT_EQ(loading, (WaitConditionPlan{WaitConditionPlan::kLoadingScreenPrompt, std::nullopt,
                                        WaitSuccessPolarity::visualAssertReturnsFalse, false, "WaitToLoad"}));
  // The apostrophes in "don't" and "it's" enclose "t see it", which must not pass for a quoted
  // target. Curly quotes and plain single quotes both mark one.
  struct Case {
    std::string until;
    std::optional<std::string> target;
  } cases[] = {
      {" the \u201cWelcome\u201d banner shows ", "Welcome"},
      {"'Cart' is empty", "Cart"},
      {"the user don't see it's loading", std::nullopt},
      {"the home screen", std::nullopt},
  };
  for (const auto& c : cases) {
    auto plan = WaitConditionPlan::make(c.until);
    EXPECT_EQ(plan.ocrTextTarget, c.target) << c.until;
    // Only the blanks at the ends go: the prompt keeps its quotes, while the target is the text
    // between them.
    EXPECT_EQ(plan.conditionPrompt, std::string(base::trimmed(c.until)));
    EXPECT_EQ(plan.successPolarity, WaitSuccessPolarity::visualAssertReturnsTrue);
    EXPECT_TRUE(plan.isOracle);
    EXPECT_EQ(plan.label, "WaitUntil");
  }
}

TEST(WaitSeconds, ClampsWhatCannotBeWaitedOn) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in, out;
  } cases[] = {{2.5, 2.5}, {0, 0}, {-4, 0}, {std::nan(""), 0}, {inf, kLongestWaitSeconds}, {-inf, 0},
               {1e300, kLongestWaitSeconds}};
  // Exact comparison is fine here, because a value is either passed through or replaced by a
  // constant. The NaN case expects 0, since NaN would not equal itself.
  for (auto c : cases) EXPECT_EQ(clampedWaitSeconds(c.in), c.out) << c.in;
}

// Shared state of the wait tests. `checks` adds up over the whole test and is atomic, so the
// backend's handler may count on a thread other than the one asserting. `test`, `item` and `token`
// are members so that they outlive each `StepRun` built from them.
struct WaitWorld : rig::DeviceWorld, ::testing::Test {
  std::atomic<int> checks{0};
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Waits", {}, 0);
  model::ToolboxItemPtr item = model::ToolboxItem::make("WAIT", std::make_shared<model::WaitToLoadInteraction>());
  base::CancellationToken token;

  // The visual check answers `verdict` for the screen the device shows at that moment, with
  // `reasoning` when given.
  void answerChecks(std::function<std::optional<bool>(const std::string& screen)> verdict,
                    std::optional<std::string> reasoning = std::nullopt) {
    // The handler runs long after `answerChecks` has returned, so it copies `verdict` and
    // `reasoning`. An empty verdict becomes a 500 reply, which the wait sees as an unavailable
    // check; it still counts in `checks`, as the count goes up first.
    ai.stand.respond("visualCheck", [this, verdict, reasoning](const InferenceBackend::PromptRequest&) {
      ++checks;
      auto said = verdict(android.deviceState(serial).value("screen", std::string()));
      if (!said) return InferenceBackend::reply(500, "down");
      json result{{"boolValue", *said}};
      if (reasoning) result["reasoning"] = *reasoning;
      return InferenceBackend::answer(result.dump());
    });
  }
  StepRun run() { return StepRun{*item, *test, 0, false, token}; }
  // Runs a whole wait step the way a test run does. The interaction goes into `item` before
  // `run()` refers to it, and an AutomationError thrown by the step comes out of this call, which
  // the callers rely on.
  void waitStep(double seconds, const std::string& until) {
    auto wait = std::make_shared<model::WaitToLoadInteraction>();
    wait->setTotalSeconds(seconds);
    wait->setUntil(until);
    item->setInteraction(wait);
    onEngine([&] {
      runWaitToLoadStep(*engine, *wait, run());
      return 0;
    });
  }
  std::string reason() { return engine->status().pendingStepFailureReason.value_or(""); }
};

TEST_F(WaitWorld, AQuotedTextOnScreenMeetsTheWaitWithoutAnyAIRequest) {
  start({{"main", screenWith("Welcome back, Sam")}}, "main", 1080, 2400);
  // The check would say no, so only the on-device text match can meet this wait.
  answerChecks([](const std::string&) { return false; });
  // The target differs from the screen's line in case and has a doubled space; both are ignored in
  // the match, yet the status text quotes the target as written.
  auto plan = WaitConditionPlan::make("'welcome  back, SAM' is shown");
  auto outcome = onEngine([&] { return evaluateWaitCondition(*engine, plan, 30, token); });
  EXPECT_EQ(outcome, WaitConditionOutcome::met);
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(aiCalls(), 0u);
  EXPECT_EQ(engine->status().currentAction, "Wait condition met (OCR): 'welcome  back, SAM'");
}

// A line that only holds the quoted words is no proof by text alone ("Unsaved" holds "saved"):
// the visual check decides.
TEST_F(WaitWorld, ALongerLineThatHoldsTheQuotedTextIsLeftToTheVisualCheck) {
  start({{"main", screenWith("Welcome back, Sam")}}, "main", 1080, 2400);
  answerChecks([](const std::string&) { return true; });
  auto plan = WaitConditionPlan::make("'Welcome' is shown");
  auto outcome = onEngine([&] { return evaluateWaitCondition(*engine, plan, 30, token); });
  EXPECT_EQ(outcome, WaitConditionOutcome::met);
  // One request is enough: the text match fails on the longer line, and the check made in the same
  // look says yes.
  EXPECT_EQ(checks, 1);
}

TEST_F(WaitWorld, AStaticScreenIsCheckedOncePerFiveSecondsWithGrowingPauses) {
  start({{"main", screenWith("Loading")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return true; });  // still loading
  // Drops the pauses recorded while the world started, so that the list below holds the wait's
  // own.
  clock.forgetPauses();
  EXPECT_THROW(waitStep(10, ""), injection::AutomationError);
  std::vector<double> pauses;
  // Rounded to tenths, because the last pause is what remains until the deadline and need not come
  // out as exactly 0.2.
  for (auto pause : clock.pauses()) pauses.push_back(std::round(secondsOf(pause) * 10) / 10);
  // The looks fall at 0, 0.3, 0.8, 1.8, 3.8, 6.8 and 9.8 s. The next pause would be 3 s, but the
  // deadline at 10 s cuts it to 0.2. At 9.8 s only 3 s have passed since the check at 6.8 s, so
  // that look asks nothing.
  EXPECT_EQ(pauses, (std::vector<double>{0.3, 0.5, 1.0, 2.0, 3.0, 3.0, 0.2}));
  // At 0 s, at 6.8 s (the floor reached) and the final look.
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(reason(), "Timed out after 10s — the screen never finished loading.");
}

TEST_F(WaitWorld, ALoadingScreenThatGivesWayEndsTheWaitAsSoonAsTheCheckSaysSo) {
  start({{"splash", screenWith("Loading", {{"count", 3}, {"goTo", "home"}})}, {"home", screenWith("Home")}}, "splash",
        1080, 2400, false);
  answerChecks([](const std::string& screen) { return screen == "splash"; });
  // The step throws when its wait is not met, so returning normally is the proof that it was.
  EXPECT_NO_THROW(waitStep(30, ""));
  EXPECT_EQ(android.screencaps(serial).back(), "home");
  EXPECT_LE(checks, 3);
}

TEST_F(WaitWorld, FailureTextsNameTheRoundedLimitAndTheTrimmedCondition) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return false; });
  // The limit is rounded to whole seconds with halves going up: 2.5 reads as 3s and 2.4 as 2s. The
  // condition is quoted without its surrounding blanks.
  struct Case {
    double seconds;
    std::string until, text;
    std::optional<std::string> checkReason;
  } cases[] = {
      {30, "", "Timed out after 30s — the screen never finished loading.", std::nullopt},
      {2.5, "  the checkout button is visible \n",
       "Timed out after 3s — the UNTIL condition was never met: \"the checkout button is visible\".", std::nullopt},
      {2.4, "a banner", "Timed out after 2s — the UNTIL condition was never met: \"a banner\".", std::nullopt},
      // The reason the check gave for its no says more than the time-out and stays.
      {2, "a banner", "The banner is hidden behind a dialog", "The banner is hidden behind a dialog"},
  };
  for (const auto& c : cases) {
    // The loading plan is never met while the check sees a loading screen; a condition plan
    // never while the check says no.
    answerChecks([blank = c.until.empty()](const std::string&) { return blank; }, c.checkReason);
    // Each case starts with no pending reason, so the text compared below can only come from its
    // own wait.
    engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    try {
      waitStep(c.seconds, c.until);
      ADD_FAILURE() << "met: " << c.until;
    } catch (const injection::AutomationError& error) {
      EXPECT_EQ(error.kind(), injection::AutomationError::Kind::validationFailed);
    }
    EXPECT_EQ(reason(), c.text);
  }
}

// A wait's check is a fresh AI check of the screenshot it took; a condition is a verdict of the
// test, so its true confirms the taps replayed before it, while the loading check's never does.
TEST_F(WaitWorld, OnlyAMetConditionConfirmsTheReplayedTaps) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return true; });
  // As if four taps had been replayed. A met condition raises the highest validated number from 0
  // to 4; the loading check leaves it at 0 although its answer is true as well.
  engine->update(&ActiveRun::tapValidationSequence, 4);
  EXPECT_EQ(onEngine([&] { return evaluateWaitCondition(*engine, WaitConditionPlan::make(""), 0, token); }),
            WaitConditionOutcome::notMet);  // still loading
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 0);
  EXPECT_EQ(onEngine([&] { return evaluateWaitCondition(*engine, WaitConditionPlan::make("the cart is empty"), 0, token); }),
            WaitConditionOutcome::met);
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 4);

  std::vector<std::string> asked;
  for (const auto& request : ai.stand.functionRequests()) {
    const auto envelope = json::parse(request.body);
    if (envelope.value("promptType", "") != "visualCheck") continue;
    const auto& params = envelope.at("params");
    asked.push_back(params.value("assertion", ""));
    // `contains` looks at the key alone, so sending either option as false would fail too.
    EXPECT_FALSE(params.contains("reportValue"));
    EXPECT_FALSE(params.contains("allowInconclusive"));
    EXPECT_FALSE(params.value("imageS3Key", "").empty());
  }
  // With a timeout of 0 the unmet loading plan asks twice, in the first look and in the final one.
  // The condition is met at the first look and asks once.
  EXPECT_EQ(asked, (std::vector<std::string>{WaitConditionPlan::kLoadingScreenPrompt,
                                             WaitConditionPlan::kLoadingScreenPrompt, "the cart is empty"}));
}

TEST_F(WaitWorld, AWaitWithoutAnyAnswerIsReportedAsInfrastructureNotAsFalse) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return std::nullopt; });
  // Set beforehand to show that the infrastructure text replaces a reason left from earlier.
  engine->update(&EngineStatus::pendingStepFailureReason, "an earlier reason");
  try {
    waitStep(4, "the cart is empty");
    ADD_FAILURE();
  } catch (const injection::AutomationError& error) {
    EXPECT_EQ(error.kind(), injection::AutomationError::Kind::evaluationUnavailable);
  }
  EXPECT_EQ(reason(),
            "The wait condition could not be evaluated (infrastructure): No evaluation succeeded during the 4s wait "
            "window (screen capture or AI service unavailable). This is not evidence the condition was false.");
}

// The same failing backend as in the test above, with the opposite result: the loading plan is met
// by anything but a yes, so an unavailable check ends the wait instead of using up the 30 s.
TEST_F(WaitWorld, AnUnavailableCheckMeetsTheLoadingPlanAtOnce) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return std::nullopt; });
  EXPECT_NO_THROW(waitStep(30, ""));
}

TEST_F(WaitWorld, CancellingOrHoldingTheStopKeyEndsTheWaitAsCancelled) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return false; });
  auto plan = WaitConditionPlan::make("the cart is empty");
  // Cancelled before the wait begins, so it must end without a single check. The token stays
  // cancelled, which is what stops the step run further down.
  token.cancel();
  EXPECT_EQ(onEngine([&] { return evaluateWaitCondition(*engine, plan, 30, token); }), WaitConditionOutcome::cancelled);
  EXPECT_EQ(checks, 0);
  engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
  EXPECT_THROW(waitStep(30, "the cart is empty"), injection::AutomationError);
  // Stopped, not run out: the reason says so rather than naming a limit never reached.
  EXPECT_EQ(reason(), "Cancelled — execution was stopped before the step could finish.");
}

TEST_F(WaitWorld, AZeroTimeoutStillLooksAndThenTakesTheFinalLook) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  answerChecks([](const std::string&) { return false; });
  auto plan = WaitConditionPlan::make("the cart is empty");
  EXPECT_EQ(onEngine([&] { return evaluateWaitCondition(*engine, plan, -3, token); }), WaitConditionOutcome::notMet);
  // The -3 counts as 0, leaving the first look and the final look. The final one asks again
  // although the screen has not changed and no five seconds have passed.
  EXPECT_EQ(checks, 2);
}

TEST_F(WaitWorld, DelaysAreClampedBeforeTheyBecomeAPause) {
  start({{"main", screenWith("Cart")}}, "main", 1080, 2400, false);
  struct Case {
    double seconds, slept;
  } cases[] = {{1.5, 1.5}, {std::numeric_limits<double>::infinity(), kLongestWaitSeconds}, {std::nan(""), 0}, {-2, 0}};
  for (auto c : cases) {
    // Cleared for each case, because exactly one pause is expected from each delay, even from one
    // clamped to 0.
    clock.forgetPauses();
    auto delay = std::make_shared<model::DelayInteraction>();
    delay->setSeconds(c.seconds);
    onEngine([&] {
      runDelayStep(*engine, *delay, run());
      return 0;
    });
    // An assertion that ends the test, since `front()` on an empty list would be undefined.
    ASSERT_EQ(clock.pauses().size(), 1u);
    EXPECT_DOUBLE_EQ(secondsOf(clock.pauses().front()), c.slept);
  }
}

}  // namespace
}  // namespace quarnel::automation
