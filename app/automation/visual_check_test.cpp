// The visual check and the condition and assertion steps against the stand-in Android device:
// rendered screens, real Tesseract, the loopback backend answering each check from the screen
// the device shows, pauses on the recording clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <opencv2/imgcodecs.hpp>

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::seconds;
using testing::InferenceBackend;
using testing::Screen;
using Kind = VisualCheckOutcome::Kind;

using rig::kHeight;
using rig::kWidth;
// It holds no quoted text, so recalling it from memory runs no text recognition, and its 29
// characters fit whole in the status texts, which cut a condition at 40.
constexpr const char* kBanner = "the Welcome banner is visible";

// "home" shows the Welcome banner; its button leads to "settings", which does not.
json bannerScreens() {
  Screen home{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  home.elements.push_back({.text = "Welcome",
                           .frame = {40, 120, 460, 120},
                           .shape = testing::ElementShape::roundedRectangle,
                           .fill = {250, 200, 60},
                           .fontSize = 52});
  home.elements.push_back({.text = "Settings", .frame = {90, 800, 360, 100}, .fontSize = 40});
  Screen settings{.width = kWidth, .height = kHeight, .background = {235, 240, 250}, .elements = {}};
  settings.elements.push_back({.text = "Privacy", .frame = {60, 200, 420, 90}, .fontSize = 44});
  settings.elements.push_back({.text = "Sounds", .frame = {60, 400, 420, 90}, .fontSize = 44});
  auto drawnHome = testing::android::scenarioScreen(home);
  // Index 1 is the Settings button, the second element pushed onto home. Adding an element before
  // it would hang the tap on the wrong one.
  drawnHome["elements"][1]["tap"] = {{"goTo", "settings"}};
  return {{"home", drawnHome}, {"settings", testing::android::scenarioScreen(settings)}};
}

// Fixture in which the backend judges by the screen the device shows and ignores the wording of
// the condition: true on "home", false elsewhere. A test therefore changes the verdict by moving
// the device, not by rephrasing the condition.
struct VisualCheck : ::testing::Test, rig::DeviceWorld {
  // The backend's handler holds this while it records a request and reads the two settings below.
  // Tests change those settings between checks, when no request is being answered.
  std::mutex mutex;
  std::vector<json> asked;  // the params of every check
  // Sent as given for a true verdict; a false one gets a fixed sentence instead. Resetting it
  // drops the key from both answers, which is how a reply without reasoning is produced.
  std::optional<std::string> reasoning = "the banner reads Welcome";
  bool failWith503 = false;

  void SetUp() override {
    start(bannerScreens(), "home", kWidth, kHeight, /*realRecognition=*/true);
    ai.stand.respond("visualCheck", [this](const InferenceBackend::PromptRequest& prompt) {
      std::lock_guard lock(mutex);
      // Recorded before the 503 branch, so every attempt of a retried check leaves an entry, not
      // just the answered one.
      asked.push_back(prompt.params);
      if (failWith503) return InferenceBackend::reply(503, "busy");
      const bool onHome = android.deviceState(serial).value("screen", std::string()) == "home";
      json answer{{"boolValue", onHome}};
      if (reasoning) answer["reasoning"] = onHome ? *reasoning : "No banner on this screen.";
      return InferenceBackend::answer(answer.dump());
    });
  }
  // Runs one check on the engine. The defaults are those of an oracle that accepts a remembered
  // false and brings neither a screenshot nor a recollection step, so a test spells out only what
  // it varies.
  VisualCheckOutcome check(const std::string& condition, bool memory, bool oracle = true, bool acceptFailure = true,
                           ImagePtr screenshot = nullptr, std::optional<std::int64_t> recollection = std::nullopt,
                           const base::CancellationToken& token = {}) {
    auto outcome = onEngine([&] {
      return engine->evaluateVisualCheck(condition, memory, oracle, acceptFailure, screenshot, recollection, token);
    });
    // Work posted to main has to run before the test reads the status or looks for files.
    main->runDue();
    return outcome;
  }
  // Returns void because the ASSERT macros need it. A failed assertion ends this helper only, and
  // the calling test carries on.
  void goToSettings() {
    ASSERT_TRUE(onEngine(
        [&] { return engine->tap().analyzeTapTarget("Settings", core::RegionOfInterest::all, 1, false, false); }));
    // The tap call reporting success is not enough: the handler's verdict depends on the device
    // really having changed screens.
    ASSERT_EQ(android.deviceState(serial).value("screen", ""), "settings");
  }
  // Builds the path from the same key the check records under, plus the bucket for the device's
  // proportions. A file there means that a verdict was stored, true or false; nullopt means none
  // was.
  std::optional<fs::path> assertFile(const std::string& condition) {
    auto file = engine->visualBrain().assertFileURL(assertMemoryKey(condition), VisualBrainService::aspectBucket(kWidth, kHeight));
    return file && fs::exists(*file) ? file : std::nullopt;
  }
};

TEST_F(VisualCheck, TheBannerPassesThroughTheAIAndTheSecondCheckAnswersFromMemory) {
  // Drops the pauses made while the device was started, so that the first one read below belongs
  // to this check.
  clock.forgetPauses();
  EXPECT_EQ(check(kBanner, true), VisualCheckOutcome::passed());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].value("assertion", ""), kBanner);
  // The check passes false for both flags, and the request then leaves the keys out instead of
  // sending false.
  EXPECT_FALSE(asked[0].contains("reportValue"));
  EXPECT_FALSE(asked[0].contains("allowInconclusive"));
  EXPECT_FALSE(asked[0].contains("inventoryContext"));
  EXPECT_EQ(clock.pauses().at(0), std::chrono::milliseconds(1500));  // the post-tap pause before capturing
  EXPECT_EQ(engine->status().currentAction, "Check passed: 'the Welcome banner is visible' - the banner reads Welcome");
  EXPECT_EQ(engine->status().lastVisualAssertReasoning, "the banner reads Welcome");
  EXPECT_TRUE(assertFile(kBanner));

  EXPECT_EQ(check(kBanner, true), VisualCheckOutcome::passed());
  // Still the one call of the first check: a remembered verdict returns before the AI is reached.
  EXPECT_EQ(aiCalls(), 1u);
  EXPECT_EQ(engine->status().lastAnalysisResult, "[Memory] Cached result: true");
  EXPECT_EQ(engine->status().currentAction, "Check passed (cached): 'the Welcome banner is visible'");

  // Another screen no longer matches the remembered one: the AI is asked again.
  goToSettings();
  // Recalling a false would be allowed here, but the stored verdict is a true one for the home
  // screen, so the recall yields nothing and the AI judges the new screen.
  EXPECT_EQ(check(kBanner, true), VisualCheckOutcome::failed());
  // Counted by name, unlike before the tap, so that a request made while finding the Settings
  // button would not be mixed in.
  EXPECT_EQ(aiCalls("visualCheck"), 2u);
  EXPECT_EQ(engine->status().pendingStepFailureReason, "No banner on this screen.");  // the AI's reasoning
}

TEST_F(VisualCheck, ARememberedFailureCountsOnlyWhenTheCallerAcceptsOne) {
  goToSettings();
  // True in plain words on this screen, yet the backend answers false because the device is not on
  // "home". The test needs just such a false verdict.
  const std::string condition = "the Welcome banner is gone";
  // The AI's false is not remembered for a caller that does not accept one ...
  EXPECT_EQ(check(condition, true, true, /*acceptFailure=*/false), VisualCheckOutcome::failed());
  // A verdict is stored when it is true or when the caller accepts a remembered false; this one is
  // neither.
  EXPECT_FALSE(assertFile(condition));
  // ... and is for one that does, which then gets it from memory.
  EXPECT_EQ(check(condition, true, true, true), VisualCheckOutcome::failed());
  EXPECT_TRUE(assertFile(condition));
  EXPECT_EQ(check(condition, true, true, true), VisualCheckOutcome::failed());
  // The first two checks asked and the third was answered from the file the second one wrote.
  EXPECT_EQ(aiCalls("visualCheck"), 2u);
  EXPECT_EQ(engine->status().currentAction, "Check FAILED (cached): 'the Welcome banner is gone'");
  // A remembered false is not given to a caller that does not accept one: it asks.
  EXPECT_EQ(check(condition, true, true, false), VisualCheckOutcome::failed());
  EXPECT_EQ(aiCalls("visualCheck"), 3u);
}

TEST_F(VisualCheck, AnOracleDoesNotTrustMemoryWhileAReplayedTapAwaitsItsRecheck) {
  EXPECT_EQ(check(kBanner, true), VisualCheckOutcome::passed());
  // One pending entry is enough to make memory count as stale for an oracle, with no re-check
  // actually in flight.
  bookkeepingOf(*engine).pendingTapInvalidations.push_back({"tap", 3, nullptr});
  // The sequence an oracle's true verdict will confirm. It matches the 3 in the entry above, so
  // confirming it covers that tap.
  engine->update(&ActiveRun::tapValidationSequence, 3);
  // Not an oracle: memory answers.
  EXPECT_EQ(check(kBanner, true, /*oracle=*/false), VisualCheckOutcome::passed());
  EXPECT_EQ(aiCalls(), 1u);
  // A remembered verdict returns before the code that confirms taps, and that code would skip a
  // caller that is not an oracle anyway.
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 0);
  // An oracle asks, and its true confirms the replayed taps.
  EXPECT_EQ(check(kBanner, true, /*oracle=*/true), VisualCheckOutcome::passed());
  // The stored true still matches the screen, but the staleness test comes before the memory is
  // even loaded.
  EXPECT_EQ(aiCalls(), 2u);
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 3);
  // With everything up to 3 validated, the pending tap with sequence 3 is not handed back as
  // rejected.
  EXPECT_TRUE(bookkeepingOf(*engine).takeRejectedTaps(engine->activeRun().highestValidatedTapSequence).empty());
}

TEST_F(VisualCheck, AGivenScreenshotIsJudgedWithoutWaitingAndCancellationComesFirst) {
  // Captured before the pauses are forgotten, so nothing this capture waits for can be taken for a
  // pause of the check.
  const auto screen = engine->screen().captureScreenshot();
  clock.forgetPauses();
  EXPECT_EQ(check(kBanner, false, true, true, screen), VisualCheckOutcome::passed());
  EXPECT_TRUE(clock.pauses().empty());

  base::CancellationToken cancelled;
  cancelled.cancel();
  // Memory is on and no screenshot is given, so a check that went ahead would pause before
  // capturing. The cancelled token is tested before either, which leaves the pauses empty and the
  // call count at 1.
  EXPECT_EQ(check(kBanner, true, true, true, nullptr, std::nullopt, cancelled),
            VisualCheckOutcome::unavailable("Cancelled before the condition could be evaluated."));
  EXPECT_TRUE(clock.pauses().empty());
  EXPECT_EQ(aiCalls(), 1u);
}

TEST_F(VisualCheck, StatusTextsCutLongConditionsAndNameMissingReasoning) {
  reasoning.reset();
  const std::string condition = "the Welcome banner is visible at the very top of the home screen";
  EXPECT_EQ(check(condition, false), VisualCheckOutcome::passed());
  // Cut after 40 characters, the condition ends in "at the ver". The code counts graphemes, which
  // equals substr here because the text is plain ASCII.
  EXPECT_EQ(engine->status().currentAction, "Check passed: '" + condition.substr(0, 40) + "' - No reasoning provided");
  // The verdict is first written as a readable summary and then overwritten by this dump, so the
  // dump is what remains. Absent optional fields print as nil.
  EXPECT_EQ(engine->status().lastAnalysisResult,
            "VisualCheckResponse(boolValue: true, reasoning: nil, userFacingReason: nil, observedValue: nil, "
            "inconclusive: nil)");
}

// Without a verdict the reason is the plain "did not respond", whether the retries were spent
// or the service refused at once; a request that never left for the service says why, since
// signing in or the upload is what a person has to mend.
TEST_F(VisualCheck, AChecksReasonWithoutAVerdictSaysWhetherTheServiceWasAsked) {
  // The cases run in order and share one backend, so what one arranges lasts until a later one
  // undoes it. Signing out comes last because no later case could get past it.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // Requests that reached the backend; 0 means the check was stopped before anything was asked.
    // The busy service gets 3: attempt 0 fails and waits 1 second, attempt 1 fails and waits 2,
    // and attempt 2 gives up without waiting.
    std::size_t attempts;
    std::vector<base::Clock::Duration> pauses;
    // Empty when only the opening words are compared, as for the refused upload.
    std::string reason;
  } cases[] = {
      {"a busy service three times", [&] { failWith503 = true; }, 3, {seconds(1), seconds(2)},
       VisualCheckOutcome::kNoAnswer},
      {"a refused request, not retried",
       [&] {
         // Undoes the first case; otherwise a request after the scripted 400 would meet a 503.
         failWith503 = false;
         ai.stand.script("visualCheck", {InferenceBackend::reply(400, "bad request")});
       },
       1, {}, VisualCheckOutcome::kNoAnswer},
      {"the screenshot's upload refused",
       [&] {
         // Replaces the fixture's handler with one that says true, so a check that slipped past
         // the refused upload would pass and show up as the wrong kind.
         ai.stand.respond("visualCheck", [](const auto&) { return InferenceBackend::answer(R"({"boolValue":true})"); });
         ai.stand.scriptPuts({InferenceBackend::reply(403, "denied")});
       },
       0, {}, ""},
      {"nobody signed in",
       [&] {
         // Clears the scripted upload refusal, so that the missing sign-in is what stops this
         // check.
         ai.stand.scriptPuts({});
         ai.auth->signOut();
       },
       0, {}, "The AI service could not be asked: nobody is signed in. Sign in to Quarnel, then run the test again."},
  };
  // Given to every case so that no post-tap pause appears among the retry pauses being compared.
  const auto screen = engine->screen().captureScreenshot();
  for (const auto& c : cases) {
    c.arrange();
    const auto before = aiCalls("visualCheck");
    clock.forgetPauses();
    const auto outcome = check(kBanner, false, true, true, screen);
    EXPECT_EQ(outcome.kind, Kind::unavailable) << c.name;
    if (c.reason.empty()) {
      // Finding the text at position 0 means the reason starts with it; what follows is left open.
      EXPECT_EQ(outcome.reason.rfind("The AI service could not be asked: ", 0), 0u) << c.name << ": " << outcome.reason;
    } else {
      EXPECT_EQ(outcome.reason, c.reason) << c.name;
    }
    EXPECT_EQ(aiCalls("visualCheck") - before, c.attempts) << c.name;
    EXPECT_EQ(clock.pauses(), c.pauses) << c.name;
    // The error's own message is written just before this and replaced at once, so all the cases
    // end with the same text.
    EXPECT_EQ(engine->status().lastAnalysisResult, "Failed to retrieve a visual check response") << c.name;
    EXPECT_EQ(engine->status().currentAction, "Check UNAVAILABLE: AI could not analyze the screen") << c.name;
  }
}

// The capture session's frames as files in a folder of the test's own.
struct FramesOnDisk final : CaptureHooks {
  std::vector<RecordedFrame> frames;
  // Returns a copy, so the engine can drop and filter frames while building a timeline without
  // changing this list.
  std::vector<RecordedFrame> recordedFrames() const override { return frames; }
};

TEST_F(VisualCheck, ARecollectionShowsTheLastThreeEarlierScreensBesideTheCurrentOne) {
  // Without earlier frames the plain check runs.
  EXPECT_EQ(check(kBanner, true, true, true, nullptr, /*recollection=*/0), VisualCheckOutcome::passed());
  // With no timeline the question about panels is not put in front, so the condition goes out
  // alone.
  EXPECT_EQ(asked.at(0).value("assertion", ""), kBanner);
  EXPECT_FALSE(assertFile(kBanner));  // recollections are never remembered

  auto hooks = std::make_shared<FramesOnDisk>();
  const auto folder = home.root() / "frames";
  fs::create_directories(folder);
  for (int i = 0; i < 5; ++i) {
    const auto file = folder / ("frame" + std::to_string(i) + ".png");
    // One flat colour per frame, so scaling cannot change it. Channels are stored blue first, and
    // blue is 40 times the index: 0, 40, 80, 120, 160.
    cv::imwrite(file.string(), cv::Mat(800, 400, CV_8UC4, cv::Scalar(40.0 * i, 80, 160, 255)));
    // Four before-step frames, an after-step frame, and the current step's own frame last.
    hooks->frames.push_back({i, i != 3, file});
  }
  // Step 7 is the step asked about below, so this frame is dropped from the end. It reuses frame
  // 4's picture: if it were kept, the panels would show 2, 4 and 4.
  hooks->frames.push_back({7, true, folder / "frame4.png"});
  auto deps = dependencies(ai.client, ai.tracker);
  deps.captureHooks = hooks;
  // The hooks are handed over with the dependencies, so a second engine is built around them,
  // while the screenshot comes from the fixture's own.
  AutomationCommandCenter recollecting(std::move(deps));
  const auto screen = engine->screen().captureScreenshot();
  const auto timeline = recollecting.recollectionTimeline(screen, 7);
  ASSERT_TRUE(timeline);
  // Three panels of 320 points, the current one scaled to 320, 6 points apart, under the bands.
  EXPECT_DOUBLE_EQ(timeline->pointWidth, 4 * 320 + 3 * 6);
  // The tallest panel sets the height. The earlier frames shrink from 400 by 800 to 320 by 640,
  // and the current screen is the taller one.
  EXPECT_DOUBLE_EQ(timeline->pointHeight, 30 + 320.0 / kWidth * kHeight);
  // The frames shown are 1, 2 and 4 (the last three before-step frames): their blue channel.
  const auto blueAt = [&](int panel) { return timeline->pixels.at<cv::Vec4b>(100, panel * 326 + 160)[0]; };
  // Panels start every 326 pixels, 320 wide plus the gap of 6, so 160 further is the middle of
  // one. Row 100 lies below the 30-pixel band.
  EXPECT_EQ(blueAt(0), 40);
  EXPECT_EQ(blueAt(1), 80);
  EXPECT_EQ(blueAt(2), 160);
  // The current panel's band is green, the others' grey.
  const auto band = [&](int panel) { return timeline->pixels.at<cv::Vec4b>(3, panel * 326 + 3); };
  // The green is drawn as red 52, green 199, blue 89 and reads back in reverse order. The point
  // sampled is 3 pixels from the corner, clear of the centred label.
  EXPECT_EQ(band(3), cv::Vec4b(89, 199, 52, 255));
  EXPECT_EQ(band(0)[0], band(0)[1]);
}

// --- Condition and visual assertion steps -------------------------------------------------------

struct CheckSteps : VisualCheck {
  std::shared_ptr<model::Test> test = model::Test::make(base::Uuid::random(), "Checks", {}, 0);
  base::CancellationToken cancellation;

  // Runs on the calling thread, so an error reaches the caller directly, unlike in runAssert.
  void runCondition(const std::string& lhs, model::LogicalOperator op, const std::string& rhs) {
    auto condition = std::make_shared<model::LogicalConditionInteraction>();
    condition->setLhs(lhs);
    condition->setOp(op);
    condition->setRhs(rhs);
    auto step = model::ToolboxItem::make("Condition", condition);
    StepRun run{*step, *test, 0, false, cancellation};
    runConditionStep(*engine, *condition, run);
  }
  // Runs the assertion step on the engine and keeps whatever it throws in `thrown`, to be read
  // with thrownKind. The last argument marks the step as having a failure branch.
  void runAssert(const std::string& prompt, bool memory = false, bool recollection = false, bool failureBranch = false) {
    auto assertion = std::make_shared<model::VisualAssertInteraction>();
    assertion->setPrompt(prompt);
    assertion->setMemoryEnabled(memory);
    assertion->setRecollection(recollection);
    auto step = model::ToolboxItem::make("Check", assertion);
    StepRun run{*step, *test, 4, failureBranch, cancellation};
    onEngine([&] {
      try {
        runVisualAssertStep(*engine, *assertion, run);
      } catch (...) {
        // The error is caught on the engine and stored by a task on main, so `thrown` is not set
        // until runDue has run below.
        main->post([error = std::current_exception(), this] { thrown = error; });
        return false;
      }
      return true;
    });
    main->runDue();
  }
  std::exception_ptr thrown;
  std::optional<AutomationError::Kind> thrownKind() {
    if (!thrown) return std::nullopt;
    try {
      // Emptying `thrown` while rethrowing lets the next assertion start clean, so a second call
      // gives nullopt. An error of another type is not caught here and fails the test.
      std::rethrow_exception(std::exchange(thrown, nullptr));
    } catch (const AutomationError& error) {
      return error.kind();
    }
  }
  // Nullopt means the condition held. Work posted to main is run on both paths, so the status can
  // be read either way.
  std::optional<AutomationError::Kind> conditionError(const std::string& lhs, model::LogicalOperator op,
                                                      const std::string& rhs) {
    try {
      runCondition(lhs, op, rhs);
    } catch (const AutomationError& error) {
      main->runDue();
      return error.kind();
    }
    main->runDue();
    return std::nullopt;
  }
};

TEST_F(CheckSteps, ConditionsCompareTrimmedTextsIgnoringCase) {
  using Op = model::LogicalOperator;
  // `holds` is left empty on purpose: it equals the nullopt that conditionError returns when
  // nothing was thrown.
  const std::optional<AutomationError::Kind> holds, fails = AutomationError::Kind::validationFailed,
                                                    aborts = AutomationError::Kind::runAborted;
  struct Case {
    const char* lhs;
    Op op;
    const char* rhs;
    std::optional<AutomationError::Kind> error;
    // The reason quotes both sides as written, although they are compared trimmed: "  Yes " keeps
    // its spaces in the message.
    const char* reason;  // nullptr: none recorded
  } cases[] = {
      {"  Yes ", Op::equals, "yes", holds, nullptr},
      {"  Yes ", Op::notEquals, "yes", fails, "Condition not met: \"  Yes  \u2260 yes\"."},
      {"pro", Op::equals, "free", fails, "Condition not met: \"pro == free\"."},
      {"pro", Op::notEquals, "free", holds, nullptr},
      {"$plan", Op::equals, "pro", aborts,
       "Condition has an unresolved parameter in \"$plan == pro\" \u2014 pass it via run_test params or a Run Test "
       "step's arguments."},
      {"pro", Op::notEquals, "$plan", aborts,
       "Condition has an unresolved parameter in \"pro \u2260 $plan\" \u2014 pass it via run_test params or a Run "
       "Test step's arguments."},
      {"$$plan", Op::equals, "$$PLAN", holds, nullptr},  // an escaped dollar is text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lhs) + " / " + c.rhs);
    // Both texts outlast a case, so they are cleared to keep one case from passing on what the
    // previous one left.
    engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    engine->update(&EngineStatus::currentAction, std::nullopt);
    EXPECT_EQ(conditionError(c.lhs, c.op, c.rhs), c.error);
    EXPECT_EQ(engine->status().pendingStepFailureReason,
              c.reason ? std::optional<std::string>(c.reason) : std::nullopt);
    // An unresolved parameter evaluates nothing and leaves the status line alone.
    if (c.error == aborts)
      EXPECT_FALSE(engine->status().currentAction);
    else
      EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Evaluating condition: ", 0), 0u);
  }
  EXPECT_EQ(aiCalls(), 0u);
}

TEST_F(CheckSteps, AVisualAssertionPassesFailsOrCannotBeEvaluated) {
  runAssert(kBanner);
  EXPECT_FALSE(thrownKind());

  // The AI's own words are the step's reason.
  goToSettings();
  runAssert(kBanner);
  EXPECT_EQ(thrownKind(), AutomationError::Kind::validationFailed);
  EXPECT_EQ(engine->status().pendingStepFailureReason, "No banner on this screen.");

  // Without them the step names its prompt, unless an earlier action of the step left a reason.
  reasoning.reset();
  // The reason left by the previous assertion would otherwise still be there and count as the
  // earlier one.
  engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
  runAssert(kBanner);
  EXPECT_EQ(thrownKind(), AutomationError::Kind::validationFailed);
  EXPECT_EQ(engine->status().pendingStepFailureReason,
            "The visual check did not pass: \"the Welcome banner is visible\".");
  // An AI verdict without any words brings no reason of its own, so this text has to survive the
  // failed check.
  engine->update(&EngineStatus::pendingStepFailureReason, "an earlier action of the step failed");
  runAssert(kBanner);
  EXPECT_EQ(thrownKind(), AutomationError::Kind::validationFailed);
  EXPECT_EQ(engine->status().pendingStepFailureReason, "an earlier action of the step failed");

  // An unavailable check replaces any earlier reason and says it is no evidence.
  failWith503 = true;
  runAssert(kBanner);
  EXPECT_EQ(thrownKind(), AutomationError::Kind::evaluationUnavailable);
  EXPECT_EQ(engine->status().pendingStepFailureReason,
            "The assertion could not be evaluated (infrastructure): The AI evaluation service did not respond after "
            "retries. This is not evidence the condition was false.");
  // The status text drops the leading "The " and capitalises the next word, while the step's
  // reason keeps the subject whole. It is written after the check's own texts and so replaces
  // them.
  EXPECT_EQ(engine->status().lastAnalysisResult,
            "Assertion could not be evaluated (infrastructure): The AI evaluation service did not respond after "
            "retries.");
}

TEST_F(CheckSteps, TheStatusLineShowsAShortPromptWholeWithDots) {
  // The check fails at once when it cannot capture; the status line was written before.
  auto deps = dependencies(ai.client, ai.tracker);
  // No device is started for this engine, so its capture yields nothing and the check ends before
  // memory or the AI is tried.
  AutomationCommandCenter blind(std::move(deps));
  auto assertion = std::make_shared<model::VisualAssertInteraction>();
  assertion->setPrompt("Welcome!!!");
  auto step = model::ToolboxItem::make("Check", assertion);
  StepRun run{*step, *test, 0, false, cancellation};
  std::vector<std::string> statuses;
  // Collects every value in order, since the check later overwrites the line with its own
  // "UNAVAILABLE" text. The subscription is kept in a variable so that it lasts through the run.
  auto subscription = blind.watchStatus(&EngineStatus::currentAction, [&](const auto& value) {
    if (value) statuses.push_back(*value);
  });
  EXPECT_THROW(runVisualAssertStep(blind, *assertion, run), AutomationError);
  main->runDue();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Verifying: Welcome!!!...");
  EXPECT_EQ(blind.status().pendingStepFailureReason,
            "The assertion could not be evaluated (infrastructure): The device screen could not be captured. This is "
            "not evidence the condition was false.");
}

TEST_F(CheckSteps, AFailureBranchLetsAFailedAssertionBeRemembered) {
  goToSettings();
  // Without a failure branch the step does not accept a remembered false, so its false verdict
  // leaves no file.
  runAssert(kBanner, /*memory=*/true, false, /*failureBranch=*/false);
  EXPECT_EQ(thrownKind(), AutomationError::Kind::validationFailed);
  EXPECT_FALSE(assertFile(kBanner));
  // The same prompt on the same screen: only the failure branch differs, so it alone accounts for
  // the file that now appears.
  runAssert(kBanner, /*memory=*/true, false, /*failureBranch=*/true);
  EXPECT_EQ(thrownKind(), AutomationError::Kind::validationFailed);
  EXPECT_TRUE(assertFile(kBanner));
}

}  // namespace
}  // namespace quarnel::automation
