// The coordinator on the stand-in Android device with the real planner client against the
// loopback backend: a rating dialog blocks "Continue" until "Not now" is tapped.
#include <gtest/gtest.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/automation/run/test_execution.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/healing/heal_promotion.hpp"
#include "app/healing/healing_coordinator.hpp"
#include "app/healing/transcript_strip.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::healing {
namespace {

using quarnel::testing::InferenceBackend;
using injection::AutomationError;
using nlohmann::json;

// An answer with a score of 0 and empty result lists names no place on the screen. The fixture
// gives it to every touch-target request, so a tap whose prompt is not on the current screen has
// to fail instead of landing somewhere.
constexpr const char* kNoConsensus =
    R"({"agreementScore":0,"modelsResponding":2,"contributingModels":[],"perModelResults":[]})";

// A phone screen at half the pixels of a real one: the same taps and the same recognition of
// the same 40-pixel labels, at a quarter of the recognition's cost under the sanitizers.
constexpr int kWidth = 540, kHeight = 1200;

// White text on blue, with x, width and height fixed so that it spans 70 to 470 of the 540 pixels;
// callers choose only y. An empty goTo leaves the tap key out, which makes a button without a
// transition.
json button(const std::string& id, const std::string& text, int y, const std::string& goTo) {
  json element{{"id", id}, {"text", text}, {"rect", {70, y, 400, 75}}, {"fill", {30, 90, 200}},
               {"textColor", {255, 255, 255}}};
  if (!goTo.empty()) element["tap"] = {{"goTo", goTo}};
  return element;
}
// Has no tap entry, so tapping a label succeeds without changing the screen. The stop test relies
// on this to tap "Rate our app" repeatedly while staying on the dialog.
json label(const std::string& id, const std::string& text, int y) {
  return {{"id", id}, {"text", text}, {"rect", {70, y, 400, 75}}};
}
json screen(json elements) { return {{"background", {250, 250, 250}}, {"elements", std::move(elements)}}; }

// The prompt is both the text the tap looks for and part of the key under which remembers() looks
// up its memory, so two steps with the same prompt share one remembered tap.
model::ToolboxItemPtr tapStep(const std::string& prompt) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap);
}

// Shared world of the tests: a device with four linked screens, an engine and a healer wired to a
// scripted planner. Declaration order matters: the three steps come before the test that lists
// them, and execution before the executor made from it. Members are destroyed in reverse and
// before the DeviceWorld base, so the healer goes first, ahead of the store and engine it holds as
// plain pointers.
struct Healing : automation::rig::DeviceWorld, ::testing::Test {
  SelfHealingTranscriptStore store{clock};
  model::ToolboxItemPtr shop = tapStep("Shop"), proceed = tapStep("Continue"), rate = tapStep("Rate our app");
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Checkout", {shop, proceed}, 0);
  std::unique_ptr<automation::TestExecution> execution;
  HealingCoordinator::StepExecutor executor;
  std::unique_ptr<HealingCoordinator> healer;
  // An object is sent as the planner's answer, a number as a failing reply with that status. It
  // needs at least one entry before the planner is asked: for an empty list size() - 1 wraps
  // around and at() throws.
  std::vector<json> plannerAnswers;  // the last one repeats
  // Atomic because the backend's handlers count on another thread while the test body reads; the
  // stop test shows the split, as its handler blocks until the test body wakes it.
  std::atomic<int> plannerCalls{0};
  // One entry for each step the healer runs, recovery steps and retries alike. Steps started
  // through run() call the executor directly and add nothing, so front() belongs to the first
  // recovery step.
  std::vector<std::optional<TranscriptStripModel>> stripsDuringSteps;
  // What the engine's callback received, in order; a null entry means the temporary healing test
  // was taken down again.
  std::vector<model::TestPtr> healingTests;
  base::CancellationToken token;

  void SetUp() override {
    // The path through the screens is home, "Shop", blocked, "Not now", main, "Continue", done.
    // The last screen offers "Shop" again, leading back to the dialog, so a second run can start
    // where the first one ended.
    start({{"home", screen(json::array({button("shop", "Shop", 150, "blocked")}))},
           {"blocked", screen(json::array({label("title", "Rate our app", 150), button("later", "Not now", 750, "main")}))},
           {"main", screen(json::array({button("go", "Continue", 450, "done")}))},
           {"done", screen(json::array({label("thanks", "Thanks", 150), button("shop", "Shop", 600, "blocked")}))}},
          "home", kWidth, kHeight);
    // A target that is not on the screen: no model finds it.
    ai.stand.respond("touchTargetTriangulation", [](const auto&) { return InferenceBackend::answer(kNoConsensus); });
    ai.stand.respond("itemIdentification",
                     [](const auto&) { return InferenceBackend::answer(R"({"description":"none","tileIds":[]})"); });
    ai.stand.respond("selfHealingPlanner", [this](const InferenceBackend::PromptRequest&) {
      const auto call = static_cast<std::size_t>(plannerCalls++);
      // The call number is clamped to the last entry. With one answer, calls 0 to 5 all read index
      // 0, which lets a single entry serve six rounds; setting plannerCalls back to 0 starts the
      // list over.
      const auto& answer = plannerAnswers.at(std::min(call, plannerAnswers.size() - 1));
      if (answer.is_number()) return InferenceBackend::reply(answer.get<int>(), "planner down");
      return InferenceBackend::answer(answer.dump());
    });
    engine->setOnHealingTestChanged([this](const model::TestPtr& shown) { healingTests.push_back(shown); });

    execution = std::make_unique<automation::TestExecution>(*engine, automation::TestExecution::Dependencies{.authoring = automation::rig::noAuthoring()});
    executor = HealingCoordinator::executorOf(*execution);
    HealingCoordinator::Dependencies deps;
    // The engine and the transcript are handed over as plain pointers and stay owned by the
    // fixture. The callbacks below that do nothing are still needed, since the constructor throws
    // on a missing required dependency.
    deps.engine = engine.get();
    deps.planner = std::make_shared<HealingInferenceClient>(ai.client);
    deps.transcript = &store;
    // These rigs record no capture session.
    deps.sessionDirectory = [] { return std::optional<std::filesystem::path>(); };
    deps.sessionFrames = [] { return std::vector<CapturedFrameRef>(); };
    deps.captureAfterStep = [](const model::ToolboxItem&, std::int64_t) {};
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    deps.executeStep = [this](model::ToolboxItem& step, std::int64_t index, model::Test& owner, bool recovery,
                              const base::CancellationToken& stepToken) {
      // Taken before the step is handed on, so the strip shows the round while its step is under
      // way and not its result.
      stripsDuringSteps.push_back(TranscriptStripModel::make(store));
      executor(step, index, owner, recovery, stepToken);
    };
    healer = std::make_unique<HealingCoordinator>(std::move(deps));
  }

  // Runs a step outside healing, on the engine's strand. Passing true for recovery records a
  // failure on the step itself, and the failure is also thrown to the caller. A passing tap moves
  // the device and leaves a memory, which later assertions build on.
  void run(model::ToolboxItemPtr step, std::int64_t index) {
    onEngine([&] {
      executor(*step, index, *test, true, token);
      return 0;
    });
  }
  // Heals the step at the index, by default "Continue" at 1, with a made-up validation failure, so
  // the step need not have run before. An exception from the healer comes through to the caller,
  // as the halting-error test expects.
  bool heal(std::int64_t index = 1) {
    return onEngine([&] { return healer->heal(*test->toolboxItems()[index], index, AutomationError::validationFailed(), *test, token); });
  }
  // One tap that clears the dialog. The description is the text to tap and the title is what the
  // strip shows. The explicit json::array keeps the single step a list of one object.
  static json dismiss() {
    return {{"reasoning", "A rating dialog covers the screen"},
            {"healingSteps", json::array({{{"type", "tap"}, {"title", "Dismiss the dialog"}, {"description", "Not now"}}})},
            {"userFacingReason", "A rating dialog was in the way"}};
  }
  // A plan that cannot help: of its three steps the delay of 0.1 seconds runs and the other two
  // are passed over. The dialog stays, so the retry of "Continue" fails and the healer asks again.
  static json useless() {
    return {{"reasoning", "Waiting might help"},
            {"healingSteps", json::array({{{"type", "delay"}, {"title", "Wait"}, {"description", ""}, {"seconds", 0.1}},
                                          {{"type", "input"}, {"title", "Type"}, {"description", "x"}},
                                          {{"type", "builtIn"}, {"title", "Open"}, {"description", "x"}, {"command", "openUrl"}}})}};
  }
  // Falls back to an empty string when the state names no screen, so a comparison fails with a
  // readable message instead of throwing.
  std::string screenNow() { return android.deviceState(serial).value("screen", std::string()); }
  // Looks for the tap's memory on disk. The key is built from the action type and prompt, and the
  // folder depends on the aspect of the device's size, so both must match what the tap stored.
  // False covers both no path and no file.
  bool remembers(const std::string& prompt) {
    auto key = automation::VisualBrainService::actionMemoryKey(automation::BrainActionType::tap, prompt);
    auto file = engine->visualBrain().actionFileURL(key, automation::VisualBrainService::aspectBucket(width, height));
    return file && std::filesystem::exists(*file);
  }
};

TEST_F(Healing, ADismissedDialogLetsTheRetryPassAndThePromotedBranchRepairsTheNextRun) {
  plannerAnswers = {dismiss()};
  run(shop, 0);
  ASSERT_EQ(screenNow(), "blocked");
  // Shows that the step really fails behind the dialog; without this a passing heal() would prove
  // little.
  EXPECT_THROW(run(proceed, 1), AutomationError);

  EXPECT_TRUE(heal());
  EXPECT_EQ(plannerCalls, 1);
  // "done" can be reached only by tapping "Continue" on main, so this one check proves that both
  // the recovery tap and the retry landed.
  EXPECT_EQ(screenNow(), "done");
  ASSERT_EQ(store.incidents().size(), 1u);
  const auto& incident = store.incidents().front();
  EXPECT_EQ(incident.outcome, HealingIncidentOutcome::healed());
  ASSERT_EQ(incident.rounds.size(), 1u);
  EXPECT_EQ(incident.rounds[0].outcome, HealingRoundOutcome::clearedForRetry);
  ASSERT_EQ(incident.rounds[0].steps.size(), 1u);
  EXPECT_EQ(incident.rounds[0].steps[0].status, HealingStepStatus::succeeded);
  EXPECT_EQ(incident.interactionType, "TapInteraction");
  EXPECT_EQ(engine->status().currentAction, std::nullopt);
  // While the recovery step ran the strip showed the round.
  ASSERT_FALSE(stripsDuringSteps.empty());
  ASSERT_TRUE(stripsDuringSteps.front());
  EXPECT_EQ(stripsDuringSteps.front()->roundCounter, "Round 1/6");
  ASSERT_EQ(healingTests.size(), 2u);
  EXPECT_EQ(healingTests.front()->name(), "\U0001F6E0 Round 1/6");
  EXPECT_EQ(healingTests.front()->toolboxItems().size(), 2u);  // the reasoning, the recovery tap
  EXPECT_EQ(healingTests.back(), nullptr);

  auto records = store.incidentRecords(std::nullopt);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].recoverySteps);
  EXPECT_EQ(records[0].recoverySteps->front().description, "Not now");
  auto outcome = HealPromotionApplier::apply(records[0], {test});
  EXPECT_EQ(outcome.addedChildCount, 2);
  // Applying the same record twice is refused, so a repair cannot be added to the test a second
  // time.
  EXPECT_THROW(HealPromotionApplier::apply(records[0], {test}), PromotionError);

  // The next run: the dialog is back; the promoted branch repairs it without the planner.
  automation::TestExecution::ExecutionStack stack;
  // This execution was built without a healing coordinator, so nothing but the promoted branch can
  // get past the dialog. It starts on "done", whose "Shop" button opens the dialog again.
  EXPECT_TRUE(onEngine([&] { return execution->executeTestSteps(test, nullptr, stack, token); }));
  EXPECT_EQ(screenNow(), "done");
  EXPECT_EQ(plannerCalls, 1);
}

// A run with self-healing on, as the window follows it: the feed copies the active incident's
// strip off the engine's strand at each change, from the preparing header through the round's
// step to nothing once the step is healed, naming the test and the root step it repairs.
TEST_F(Healing, TheWindowFeedFollowsTheStripOfARunThatHeals) {
  plannerAnswers = {dismiss()};
  // Holds the feed's deliveries back until runDue(), so the test decides when the window's side
  // runs.
  quarnel::testing::ManualExecutor window;
  HealingWindowFeed feed(
      store, [this](std::function<void()> work) { onEngine([&] { work(); return 0; }); }, window);
  std::vector<std::optional<HealingStripSnapshot>> shown;
  auto watch = feed.strip.subscribe([&](const std::optional<HealingStripSnapshot>& strip) { shown.push_back(strip); });

  // The factory below needs the execution that is itself built from the factory. The pointer
  // breaks the circle: it is read when the factory is called, so it must be set before the run
  // starts.
  automation::TestExecution* running = nullptr;
  automation::TestExecution::Dependencies withHealing{.authoring = automation::rig::noAuthoring()};
  withHealing.makeHealingCoordinator = [&](automation::AutomationCommandCenter& center) {
    HealingCoordinator::Dependencies deps;
    deps.engine = &center;
    deps.planner = std::make_shared<HealingInferenceClient>(ai.client);
    deps.transcript = &store;
    // These rigs record no capture session.
    deps.sessionDirectory = [] { return std::optional<std::filesystem::path>(); };
    deps.sessionFrames = [] { return std::vector<CapturedFrameRef>(); };
    deps.captureAfterStep = [](const model::ToolboxItem&, std::int64_t) {};
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    deps.executeStep = HealingCoordinator::executorOf(*running);
    return std::shared_ptr<automation::SelfHealingCoordinator>(std::make_shared<HealingCoordinator>(std::move(deps)));
  };
  // Hides the fixture's run() for the rest of this test.
  automation::TestExecution run(*engine, std::move(withHealing));
  running = &run;
  test->setSelfHealingMode(model::SelfHealingMode::fullTest);
  EXPECT_TRUE(onEngine([&] { return run.runTest(test, {}, token); }));
  EXPECT_EQ(screenNow(), "done");
  // The deliveries arrive after the run is over. A strip read from the store now could no longer
  // show a running step, so the checks below hold only if the feed copied each state as it
  // changed.
  window.runDue();

  // The least a healed run shows is three states: preparing, the round with its step, and nothing.
  // Asserted first because front() and back() need entries.
  ASSERT_GE(shown.size(), 3u);
  ASSERT_TRUE(shown.front());
  EXPECT_TRUE(shown.front()->strip.preparing);
  EXPECT_EQ(shown.front()->strip.title, "Self-healing \u2014 preparing\u2026");
  EXPECT_EQ(shown.front()->ownerTestId, test->id());
  EXPECT_EQ(shown.front()->stepIndex, 1);
  EXPECT_EQ(shown.front()->failedStepId, proceed->id());
  // Some change showed the round with its recovery step running.
  auto roundShown = std::find_if(shown.begin(), shown.end(), [](const auto& strip) {
    return strip && !strip->strip.steps.empty() && strip->strip.steps.back().status == HealingStepStatus::running;
  });
  ASSERT_NE(roundShown, shown.end());
  EXPECT_EQ((*roundShown)->strip.roundCounter, "Round 1/6");
  EXPECT_EQ((*roundShown)->strip.steps.back().title, "Dismiss the dialog");
  EXPECT_EQ((*roundShown)->strip.steps.back().type, "tap");
  EXPECT_EQ(shown.back(), std::nullopt);  // healed: the strip goes
}

TEST_F(Healing, APlannerErrorGivesUpAtOnceAndUselessRoundsGiveUpAfterSix) {
  run(shop, 0);
  plannerAnswers = {json(500)};
  EXPECT_FALSE(heal());
  ASSERT_EQ(store.incidents().size(), 1u);
  // The planner failed before a round was opened, hence 0 rounds. The failure also sets the
  // healer's infrastructure flag, which useless answers are not what triggers here.
  EXPECT_EQ(store.incidents()[0].outcome, HealingIncidentOutcome::exhausted(0));
  EXPECT_TRUE(healer->sawInfrastructureDarkness);

  // Starts the count afresh, so the 6 below covers this heal alone and equals kMaxRounds.
  plannerCalls = 0;
  plannerAnswers = {useless()};
  EXPECT_FALSE(heal());
  EXPECT_EQ(plannerCalls, 6);
  const auto& incident = store.incidents().back();
  EXPECT_EQ(incident.outcome, HealingIncidentOutcome::exhausted(6));
  ASSERT_EQ(incident.rounds.size(), 6u);
  for (const auto& round : incident.rounds) {
    EXPECT_EQ(round.outcome, HealingRoundOutcome::retryFailed);
    ASSERT_EQ(round.steps.size(), 1u);  // the input and openUrl steps were passed over
    EXPECT_EQ(round.steps[0].dto.type, "delay");
  }
  EXPECT_EQ(engine->status().currentAction, "Self-healing exhausted — 'Tap' failed");
  // A third failure of the same step is not healed.
  EXPECT_FALSE(heal());
  EXPECT_EQ(plannerCalls, 6);
  EXPECT_EQ(store.incidents().size(), 2u);
}

TEST_F(Healing, GivingUpAfterAReplayForgetsTheFailedTapAndTheOnesAfterItOnly) {
  test->setToolboxItems({shop, proceed, rate});
  run(shop, 0);  // remembered
  run(rate, 2);  // remembered on the dialog
  ASSERT_TRUE(remembers("Shop"));
  ASSERT_TRUE(remembers("Rate our app"));
  // Marks the run as one that replayed a tap from memory, the case in which giving up drops
  // memories. The steps are at 0, 1 and 2 and the failure is at 1, so "Shop" at 0 survives and
  // "Rate our app" at 2 goes.
  engine->update(&automation::ActiveRun::memoryReplayOccurredThisRun, true);
  plannerAnswers = {useless()};
  EXPECT_FALSE(heal());
  EXPECT_TRUE(remembers("Shop"));           // before the failed step: kept
  EXPECT_FALSE(remembers("Rate our app"));  // after it
  // The next run taps the later one by analysis, not from the stale memory.
  EXPECT_FALSE(onEngine([&] { return engine->tap().tapFromMemory("Rate our app", 1, token); }));
}

TEST_F(Healing, AHaltingErrorOfARecoveryStepEndsHealingAndIsRethrown) {
  run(shop, 0);
  plannerAnswers = {dismiss()};
  // Set after "Shop" has been tapped, since that tap needs a working injector; from here on the
  // recovery tap is refused.
  coordinator->refusal = AutomationError::injectionFailed("tap", "the device went away");
  try {
    heal();
    ADD_FAILURE() << "healed";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::injectionFailed);
  }
  const auto& incident = store.incidents().back();
  // The round counts although it never finished: the error leaves it in progress, with its step
  // marked failed, and the retry is not reached.
  EXPECT_EQ(incident.outcome, HealingIncidentOutcome::exhausted(1));
  EXPECT_EQ(incident.rounds[0].outcome, HealingRoundOutcome::inProgress);
  EXPECT_EQ(incident.rounds[0].steps[0].status, HealingStepStatus::failed);
  EXPECT_EQ(engine->status().currentAction, "Self-healing aborted — 'Tap' hit a halting error");
}

// Stop pressed while healing: during the planner request, which never answers on its own, or
// while a recovery step runs. The heal ends at once and the run ends as cancelled, so no run
// record counts the incident as a give-up and no memory is forgotten.
TEST_F(Healing, AStopDuringHealingEndsTheRunAsCancelled) {
  enum class StopAt { plannerRequest, recoveryStep };
  // The rounds expected in the incident: a stop during the request comes before a round is opened,
  // giving 0, and a stop in a recovery step leaves the one round begun.
  struct Case {
    StopAt at;
    std::size_t rounds;
  } cases[] = {{StopAt::plannerRequest, 0}, {StopAt::recoveryStep, 1}};
  run(shop, 0);
  run(rate, 0);
  ASSERT_EQ(screenNow(), "blocked");
  ASSERT_TRUE(remembers("Rate our app"));
  // The dialog's title taps nothing, so every run starts on the dialog and replays that tap.
  auto stopped = model::Test::make(base::Uuid::random(), "Checkout", {rate, proceed}, 0);
  stopped->setSelfHealingMode(model::SelfHealingMode::fullTest);
  // The held-back answer: released when the test is done, after the client has given up.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int answered = 0;
  };
  auto gate = std::make_shared<Gate>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at == StopAt::plannerRequest ? "planner request" : "recovery step");
    // A cancelled token stays cancelled, so each case needs a new one. It must be made before the
    // lambdas below copy it: the copies share its state, and cancelling one stops the run.
    token = base::CancellationToken();
    plannerCalls = 0;
    // Clears the previous case's incident, so that the check for exactly one incident holds in
    // both cases.
    store.reset();
    healingTests.clear();
    if (c.at == StopAt::plannerRequest) {
      ai.stand.respond("selfHealingPlanner", [this, gate, stop = token](const InferenceBackend::PromptRequest&) mutable {
        ++plannerCalls;
        // Cancels first and then blocks, so the run can end only by abandoning the request, not by
        // receiving its answer.
        stop.cancel();
        std::unique_lock lock(gate->mutex);
        gate->changed.wait_for(lock, std::chrono::seconds(120), [&] { return gate->open; });
        ++gate->answered;
        gate->changed.notify_all();
        return InferenceBackend::answer(dismiss().dump());
      });
    } else {
      ai.stand.respond("selfHealingPlanner", [this](const InferenceBackend::PromptRequest&) {
        ++plannerCalls;
        // Uses the delay and not the dismissing tap, so the screen is still "blocked" at the end
        // whichever way the case stops.
        return InferenceBackend::answer(useless().dump());
      });
    }
    HealingCoordinator::Dependencies deps;
    deps.engine = engine.get();
    deps.planner = std::make_shared<HealingInferenceClient>(ai.client);
    deps.transcript = &store;
    // These rigs record no capture session.
    deps.sessionDirectory = [] { return std::optional<std::filesystem::path>(); };
    deps.sessionFrames = [] { return std::vector<CapturedFrameRef>(); };
    deps.captureAfterStep = [](const model::ToolboxItem&, std::int64_t) {};
    deps.executeStep = [this, stop = token](model::ToolboxItem& step, std::int64_t index, model::Test& owner,
                                            bool recovery, const base::CancellationToken& stepToken) mutable {
      // Cancels just before a recovery step is handed on, so the step starts with the stop already
      // requested. The retry passes false and does not trigger it.
      if (recovery) stop.cancel();
      executor(step, index, owner, recovery, stepToken);
    };
    // Kept here as well as in the factory, so its flags can still be read after the run. The name
    // hides the fixture's own coordinator in this loop.
    auto coordinator = std::make_shared<HealingCoordinator>(std::move(deps));
    automation::TestExecution::Dependencies runDeps{.authoring = automation::rig::noAuthoring()};
    runDeps.makeHealingCoordinator = [coordinator](automation::AutomationCommandCenter&) { return coordinator; };
    automation::TestExecution run(*engine, std::move(runDeps));

    automation::TestExecution::ExecutionStack stack;
    EXPECT_FALSE(onEngine([&] { return run.executeTestSteps(stopped, nullptr, stack, token); }));
    if (c.at == StopAt::plannerRequest) {
      std::unique_lock lock(gate->mutex);
      // Opened after the run has returned, which proves the run did not wait for the answer.
      // Waiting for answered to reach 1 then lets the handler get past the gate before the next
      // case replaces it; the time limits keep a lost wake-up from hanging the test.
      gate->open = true;
      gate->changed.notify_all();
      EXPECT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(120), [&] { return gate->answered == 1; }));
    }

    EXPECT_EQ(plannerCalls, 1);
    EXPECT_EQ(engine->status().currentAction, "Test cancelled by user");
    ASSERT_EQ(store.incidents().size(), 1u);
    EXPECT_EQ(store.incidents()[0].rounds.size(), c.rounds);
    if (c.rounds) EXPECT_EQ(store.incidents()[0].rounds[0].outcome, HealingRoundOutcome::exhaustedSteps);
    EXPECT_EQ(store.activeIncident(), nullptr);
    // A request ended by the user's stop is not taken for an unreachable planner, unlike the 500
    // reply in the give-up test.
    EXPECT_FALSE(coordinator->sawInfrastructureDarkness);
    ASSERT_FALSE(healingTests.empty());
    EXPECT_EQ(healingTests.back(), nullptr);
    EXPECT_EQ(screenNow(), "blocked");
    EXPECT_TRUE(remembers("Rate our app"));  // a stopped heal is no give-up: the earlier tap stays
  }
}

}  // namespace
}  // namespace quarnel::healing
