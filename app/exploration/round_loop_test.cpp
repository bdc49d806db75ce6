// The round loop against the loopback planner and evaluator, with a device of plain images:
// each step's prompt says which screen it leads to and whether it fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

#include "app/exploration/authoring_session.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::exploration {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::InferenceBackend;

class RecordingClock final : public base::Clock {
 public:
  base::Date now() const override { return inner.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    sleeps.push_back(duration);
    if (onSleep) onSleep(duration);
    return inner.sleepFor(duration, token);
  }
  std::function<void(Duration)> onSleep;
  base::ManualClock inner{std::chrono::system_clock::from_time_t(1'800'000'000)};
  std::vector<Duration> sleeps;
};

// A screen whose top `whiteRows` of 8 rows are white: each count has its own identity.
std::shared_ptr<const vision::Image> screen(int whiteRows) {
  cv::Mat pixels(40, 40, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  pixels(cv::Rect(0, 0, 40, whiteRows * 5)).setTo(cv::Scalar(255, 255, 255, 255));
  return std::make_shared<const vision::Image>(vision::Image::fromPixels(pixels));
}

json tapAction(const std::string& prompt) {
  return {{"observation", "A screen"}, {"goalProgress", "Halfway"},
          {"nextAction", {{"actionName", "tap"}, {"params", {{"description", prompt}}}}},
          {"expectedOutcome", "Something opens"}};
}
json goHome() {
  return {{"nextAction", {{"actionName", "builtIn"}, {"params", {{"parameters", {{"command", "goHome"}}}}}}}};
}
json verdict(const std::string& word, double percent, json extra = json::object()) {
  json answer{{"verdict", word}, {"completionPercent", percent}, {"reasoning", "Because " + word}};
  answer.update(extra);
  return answer;
}

std::string promptOf(const model::ToolboxItemPtr& step) { return step && step->interaction() ? step->interaction()->prompt() : ""; }

class RoundLoop : public ::testing::Test {
 protected:
  RoundLoop() {
    state->markStarted();
    runner.clock = &clock;
    runner.sessionState = state;
    runner.synopsisStore = store;
    runner.hostTest = test;
    runner.inferenceClient = world.client;
    runner.goal.name = "Sign up";
    runner.goal.statement = "Create an account";
    runner.originalUserPrompt = "test sign-up";
    runner.bundleId = "com.example.shop";
    runner.platform = core::TargetPlatform::android;
    runner.captureScreenshot = [this](const base::CancellationToken&) { return shown; };
    runner.stepExecutor = [this](model::ToolboxItem& step, std::int64_t index) -> std::exception_ptr {
      const auto& prompt = step.interaction()->prompt();
      ran.push_back((prompt.empty() ? step.title() : prompt) + "@" + std::to_string(index));
      if (onRun) onRun(prompt);
      if (auto next = leadsTo.find(prompt); next != leadsTo.end()) shown = next->second;
      if (failing.contains(prompt)) return std::make_exception_ptr(injection::AutomationError::validationFailed());
      return nullptr;
    };
    world.stand.respond("explorationPlanner", [this](const InferenceBackend::PromptRequest& request) {
      return next(request, plannerSent, plannerAnswers);
    });
    world.stand.respond("progressEvaluation", [this](const InferenceBackend::PromptRequest& request) {
      auto answer = next(request, evaluatorSent, evaluatorAnswers);
      if (onEvaluation) onEvaluation();
      return answer;
    });
    world.stand.respond("goalPlanner", [](const auto&) { return InferenceBackend::answer(R"({"waypoints":[]})"); });
  }

  // The next scripted answer (the last one repeats); a number answers with that HTTP status.
  testing::BackendResponse next(const InferenceBackend::PromptRequest& request, std::vector<json>& sent, const std::vector<json>& answers) {
    std::lock_guard lock(mutex);
    sent.push_back(request.params);
    const auto& answer = answers.at(std::min(sent.size() - 1, answers.size() - 1));
    if (answer.is_number()) return InferenceBackend::reply(answer.get<int>(), "service down");
    return InferenceBackend::answer(answer.dump());
  }
  std::vector<std::string> prompts() const {
    std::vector<std::string> found;
    for (const auto& step : test->toolboxItems()) found.push_back(promptOf(step));
    return found;
  }

  inference::test::InferenceFixture world;
  RecordingClock clock;
  AuthoringSessionTracker tracker;
  std::shared_ptr<AuthoringSessionState> state = AuthoringSessionState::make(tracker);
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Host", {}, 0);
  std::shared_ptr<ExplorationSynopsisStore> store = std::make_shared<ExplorationSynopsisStore>(
      "com.example.shop", world.home.root() / "map.json", 8, 8000, clock);
  ExplorationRoundRunner runner;

  std::shared_ptr<const vision::Image> shown = screen(1);
  std::map<std::string, std::shared_ptr<const vision::Image>> leadsTo;
  std::set<std::string> failing;
  std::vector<std::string> ran;
  std::function<void(const std::string&)> onRun;
  std::function<void()> onEvaluation;
  std::mutex mutex;
  std::vector<json> plannerAnswers, evaluatorAnswers{verdict("advanced-keep-going", 10)};
  std::vector<json> plannerSent, evaluatorSent;
};

// A pause made while a step runs holds the round before the evaluator is asked, and one made
// while the verdict comes holds it before the goal's next end or round.
TEST_F(RoundLoop, APauseDuringAStepOrAVerdictHoldsTheRoundBeforeItGoesOn) {
  plannerAnswers = {tapAction("Sign up")};
  std::vector<std::size_t> evaluationsWhileHeld;
  clock.onSleep = [&](base::Clock::Duration duration) {
    if (duration != ExplorationRoundRunner::kPausePoll) return;
    evaluationsWhileHeld.push_back(evaluatorSent.size());
    state->togglePause();  // resumed after one poll
  };
  onRun = [&](const std::string&) {
    if (!state->paused()) state->togglePause();
  };
  runner.maxStepBudget = 1;  // the verdict is the round's last phase before the budget's end
  onEvaluation = [&] { state->togglePause(); };
  auto outcome = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
  EXPECT_EQ(std::get<GoalPartial>(outcome).reason.rfind("Step budget exhausted", 0), 0u);
  EXPECT_EQ(evaluationsWhileHeld, (std::vector<std::size_t>{0, 1}));
}

// While the evaluator judges the step, the test holds the executed step and, after it, the
// evaluating tile: the tile is put there without motion, the planner's step was not.
TEST_F(RoundLoop, TheEvaluatingTileEntersWithoutMotion) {
  plannerAnswers = {tapAction("Sign up")};
  runner.maxStepBudget = 1;
  std::vector<std::pair<std::string, bool>> seen;
  onEvaluation = [&] {
    for (const auto& step : test->toolboxItems()) seen.emplace_back(promptOf(step), step->entersWithoutMotion);
  };
  runner.run();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].second);
  EXPECT_EQ(seen[1], (std::pair<std::string, bool>{"Evaluating data…", true}));
}

TEST_F(RoundLoop, AStopRequestedDuringAStepEndsTheGoalBeforeTheEvaluation) {
  plannerAnswers = {tapAction("Sign up")};
  onRun = [&](const std::string&) { state->requestStop(); };
  auto outcome = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
  EXPECT_EQ(std::get<GoalPartial>(outcome).reason.rfind("Exploration stopped.", 0), 0u);
  EXPECT_TRUE(evaluatorSent.empty());
}

TEST_F(RoundLoop, ARefusedActionReachesTheNextRequestAndTheWorldMap) {
  plannerAnswers = {goHome(), json::object()};
  auto outcome = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
  EXPECT_EQ(std::get<GoalPartial>(outcome).reason, "Planner returned no actionable branch.");
  EXPECT_TRUE(test->toolboxItems().empty());  // neither tile stays behind
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(evaluatorSent.empty());

  ASSERT_EQ(plannerSent.size(), 2u);
  const auto& first = plannerSent[0];
  EXPECT_FALSE(first.contains("actionHistory"));
  EXPECT_FALSE(first.contains("noGoActions"));
  EXPECT_FALSE(first.contains("suiteContext"));
  EXPECT_EQ(first["existingTests"], json::array());
  EXPECT_EQ(first["availableUDIs"], json::array());
  const std::string refusal = "appExitActionBlocked(\"goHome\")";
  EXPECT_EQ(plannerSent[1]["actionHistory"],
            json::array({{{"action", "builtIn"}, {"expectedOutcome", ""}, {"actualOutcome", "resolver error: " + refusal},
                          {"evaluatorVerdict", "no-progress"}}}));
  EXPECT_EQ(plannerSent[1]["noGoActions"], json::array({"builtIn → no-progress: resolver error: " + refusal}));
  ASSERT_EQ(store->entries().size(), 1u);
  ASSERT_EQ(store->entries()[0].observedActions.size(), 1u);
  EXPECT_EQ(store->entries()[0].observedActions[0].outcome, refusal);
}

TEST_F(RoundLoop, PlannerAnswersThatEndTheGoalLeaveNoTile) {
  struct Case { const char* name; json answer; std::string reason; double percent; };
  json abandon = tapAction("Next");
  abandon["abandonGoal"] = {{"whyUnreachable", "Sign-up needs a phone"}, {"partialCompletionPercent", 30}};
  json blankAbandon = json::object();
  blankAbandon["abandonGoal"] = {{"whyUnreachable", "  "}, {"partialCompletionPercent", 30}};
  for (const auto& [name, answer, reason, percent] : std::vector<Case>{
           {"abandoned with an action", abandon, "Sign-up needs a phone", 30},
           {"a blank abandon and no action", blankAbandon, "Planner returned no actionable branch.", 0},
           {"a planner that answers 500", json(500), "Planner unavailable: ", 0}}) {
    SCOPED_TRACE(name);
    plannerSent.clear();
    plannerAnswers = {answer};
    auto outcome = runner.run();
    ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
    EXPECT_EQ(std::get<GoalPartial>(outcome).reason.rfind(reason, 0), 0u) << std::get<GoalPartial>(outcome).reason;
    EXPECT_EQ(std::get<GoalPartial>(outcome).completionPercent, percent);
    EXPECT_EQ(plannerSent.size(), 1u);
    EXPECT_TRUE(test->toolboxItems().empty());
    EXPECT_TRUE(ran.empty());
  }
}

TEST_F(RoundLoop, ATerminalAssertionClosesTheGoalInTheTilesPlace) {
  json closing{{"terminalAssertion", {{"assertText", "Code sent "}, {"whyExternalBlocker", "The code arrives by SMS"}}}};
  plannerAnswers = {closing};
  runner.roundIndex = 0;
  auto passed = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalComplete>(passed));
  EXPECT_EQ(std::get<GoalComplete>(passed).terminalAssertText, "Code sent ");
  EXPECT_EQ(std::get<GoalComplete>(passed).completionPercent, 100);
  EXPECT_EQ(prompts(), (std::vector<std::string>{"Code sent"}));
  EXPECT_EQ(test->toolboxItems()[0]->interaction()->kind(), model::InteractionKind::visualAssert);
  EXPECT_EQ(ran, (std::vector<std::string>{"Code sent@0"}));
  ASSERT_EQ(store->entries().size(), 1u);
  EXPECT_EQ(store->entries()[0].terminalBoundaryHint, "The code arrives by SMS");

  test->setToolboxItems({});
  failing = {"Code sent"};
  auto failed = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalPartial>(failed));
  EXPECT_EQ(std::get<GoalPartial>(failed).reason, "Terminal assertion failed: The code arrives by SMS");
  EXPECT_EQ(std::get<GoalPartial>(failed).completionPercent, 90);
  EXPECT_TRUE(test->toolboxItems().empty());

  // A blank blocker: the assertion is ignored and the action runs.
  closing["terminalAssertion"]["whyExternalBlocker"] = " ";
  closing.update(tapAction("Next"));
  plannerAnswers = {closing, json::object()};
  plannerSent.clear();
  ran.clear();
  runner.run();
  EXPECT_EQ(ran, (std::vector<std::string>{"Next@0"}));
  EXPECT_EQ(evaluatorSent.size(), 1u);
}

TEST_F(RoundLoop, AFailedStepGoesToTheEvaluatorWithItsActionAndIsReplacedByTheCorrection) {
  plannerAnswers = {tapAction("Email"), tapAction("Sign up"), json::object()};
  failing = {"Sign up"};
  evaluatorAnswers = {verdict("advanced-keep-going", 20),
                      verdict("advanced-keep-going", 30, {{"correctedActionParams", {{"description", "Create account"}}}})};
  runner.run();
  ASSERT_EQ(evaluatorSent.size(), 2u);
  EXPECT_FALSE(evaluatorSent[0].contains("executionError"));
  EXPECT_FALSE(evaluatorSent[0].contains("actionName"));
  EXPECT_EQ(evaluatorSent[0]["actionDescription"], "Tap: Email");
  EXPECT_EQ(evaluatorSent[0]["expectedOutcome"], "Something opens");
  EXPECT_EQ(evaluatorSent[1]["executionError"], injection::AutomationError::validationFailed().what());
  EXPECT_EQ(evaluatorSent[1]["actionName"], "tap");
  EXPECT_EQ(evaluatorSent[1]["originalActionParams"], json({{"description", "Sign up"}}));
  EXPECT_EQ(prompts(), (std::vector<std::string>{"Email", "Create account"}));
  EXPECT_EQ(plannerSent[2]["stepsCommittedSoFar"].size(), 2u);
  EXPECT_EQ(test->toolboxItems()[0]->interaction()->kind(), model::InteractionKind::tap);
}

TEST_F(RoundLoop, AStopSettlesTheParkedStepAgainstAFreshScreen) {
  struct Case { const char* name; bool screenChangesLate; std::vector<std::string> steps; double percent; };
  for (const auto& [name, changesLate, steps, percent] : std::vector<Case>{
           {"a late effect keeps it", true, {"Later"}, 40}, {"no effect removes it", false, {}, 0}}) {
    SCOPED_TRACE(name);
    test->setToolboxItems({});
    state->markStarted();
    shown = screen(1);
    plannerAnswers = {tapAction("Later")};
    evaluatorAnswers = {verdict("no-progress", 40)};
    onEvaluation = [&, changesLate = changesLate] {
      if (changesLate) shown = screen(3);
      state->requestStop();
    };
    auto outcome = runner.run();
    ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
    EXPECT_EQ(std::get<GoalPartial>(outcome).reason,
              "Exploration stopped. The evaluator's last assessment of the committed steps was 40% — review the kept test "
              "before assuming work is missing.");
    EXPECT_EQ(std::get<GoalPartial>(outcome).completionPercent, percent);
    EXPECT_EQ(prompts(), steps);
  }
}

TEST_F(RoundLoop, RefusalsUntilTheBudgetEndItWithoutAnotherRequest) {
  runner.maxStepBudget = 7;
  plannerAnswers = {goHome()};
  auto outcome = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalBudgetExhausted>(outcome));
  EXPECT_EQ(std::get<GoalBudgetExhausted>(outcome).reason, "Step budget exhausted before any step was committed.");
  ASSERT_EQ(plannerSent.size(), 7u);
  EXPECT_EQ(plannerSent[6]["actionHistory"].size(), 5u);  // the last five
  EXPECT_EQ(plannerSent[6]["noGoActions"].size(), 1u);    // one action, listed once
}

TEST_F(RoundLoop, ReturningToAScreenWarnsThePlannerAndTheFourthVisitIsALoop) {
  leadsTo = {{"Next", screen(4)}, {"Back", screen(1)}};
  plannerAnswers = {tapAction("Next"), tapAction("Back")};
  for (int i = 0; i < 6; ++i) plannerAnswers.push_back(tapAction(i % 2 ? "Back" : "Next"));
  runner.maxStepBudget = 7;
  runner.run();
  ASSERT_EQ(plannerSent.size(), 7u);
  EXPECT_FALSE(plannerSent[0].contains("synopsisExcerpt"));  // nothing known, first visit
  auto excerpt = [&](std::size_t request) { return plannerSent[request].value("synopsisExcerpt", std::string()); };
  EXPECT_NE(excerpt(2).find("HEADS-UP — you have returned to THIS screen 2 times this goal"), std::string::npos);
  EXPECT_EQ(excerpt(2).find("LOOP DETECTED"), std::string::npos);
  EXPECT_NE(excerpt(6).find("LOOP DETECTED — you have returned to THIS screen 4 separate times this goal"), std::string::npos);
  EXPECT_EQ(excerpt(6).find("HEADS-UP — you have returned"), std::string::npos);
  // The world map's edges come first: the planner sees where the actions from here led.
  EXPECT_LT(excerpt(6).find("Tap: Next"), excerpt(6).find("LOOP DETECTED"));
}

TEST_F(RoundLoop, AMissingScreenshotEndsTheGoal) {
  struct Case { int failingCapture; std::string reason; std::vector<std::string> steps; };
  plannerAnswers = {tapAction("Email")};
  for (const auto& [failingCapture, reason, steps] : std::vector<Case>{
           {1, "Screenshot capture failed.", {}}, {2, "Post-action screenshot failed.", {"Email"}}}) {
    SCOPED_TRACE(reason);
    test->setToolboxItems({});
    int captures = 0;
    runner.captureScreenshot = [&, failingCapture = failingCapture](const base::CancellationToken&) {
      return ++captures == failingCapture ? nullptr : shown;
    };
    auto outcome = runner.run();
    ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
    EXPECT_EQ(std::get<GoalPartial>(outcome).reason, reason);
    EXPECT_EQ(std::get<GoalPartial>(outcome).completionPercent, 0);
    EXPECT_EQ(prompts(), steps);  // an executed step stays
  }
}

TEST_F(RoundLoop, WithoutItsEngineTheRunEndsBeforeAnyRound) {
  runner.stepExecutor = nullptr;
  auto outcome = runner.run();
  ASSERT_TRUE(std::holds_alternative<GoalBudgetExhausted>(outcome));
  EXPECT_EQ(std::get<GoalBudgetExhausted>(outcome).reason, "Coordinator dependencies deallocated before exploration started.");
  EXPECT_TRUE(plannerSent.empty());
}

// --- Launch stages ------------------------------------------------------------------------------

model::ToolboxItemPtr builtIn(core::BuiltInCommand command, const std::string& title, bool scaffold) {
  auto interaction = std::make_shared<model::BuiltInInteraction>();
  interaction->setCommand(command);
  interaction->setPrompt("");
  auto step = model::ToolboxItem::make(title, interaction);
  step->isRuntimeScaffold = scaffold;
  return step;
}
model::ToolboxItemPtr roundTap(const std::string& prompt) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", interaction);
}

class Launch : public RoundLoop {
 protected:
  Launch() {
    plannerAnswers = {json::object()};
    labels = state->activityLabel.subscribe([this](const std::string& label) { seen.push_back(label); });
  }
  void scaffoldAround(model::ToolboxItems kept) {
    model::ToolboxItems steps{builtIn(core::BuiltInCommand::terminateApplication, "END", true),
                              builtIn(core::BuiltInCommand::openApplication, "OPEN", true)};
    steps.insert(steps.end(), kept.begin(), kept.end());
    steps.push_back(builtIn(core::BuiltInCommand::terminateApplication, "END", true));
    test->setToolboxItems(std::move(steps));
  }
  base::Subscription labels;
  std::vector<std::string> seen;
};

TEST_F(Launch, RelaunchesReplaysTheKeptStepsRunsAndCleansUp) {
  scaffoldAround({roundTap("Shop"), roundTap("Basket")});
  failing = {"Shop"};  // a failing kept step does not stop the replay
  auto outcome = runner.launch();
  EXPECT_EQ(std::get<GoalPartial>(outcome).reason, "Planner returned no actionable branch.");
  EXPECT_EQ(ran, (std::vector<std::string>{"END@0", "OPEN@1", "Shop@2", "Basket@3", "END@4"}));
  EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>{2s, 1s}));
  EXPECT_EQ(seen, (std::vector<std::string>{"Preparing the app…", "Waiting for the app to settle…",
                                            "Replaying the proven prefix to reach the starting state…",
                                            "Reading the screen…", "Asking the planner what to do next…", "Cleaning up…"}));
  EXPECT_EQ(state->currentGoalName.value(), "Sign up");

  // Only the scaffold: no replay, no second wait.
  scaffoldAround({});
  ran.clear();
  clock.sleeps.clear();
  runner.launch();
  EXPECT_EQ(ran, (std::vector<std::string>{"END@0", "OPEN@1", "END@2"}));
  EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>{2s}));

  // A first step that is no scaffold and two steps in all: neither relaunch nor clean-up.
  test->setToolboxItems({roundTap("Shop"), builtIn(core::BuiltInCommand::terminateApplication, "END", true)});
  ran.clear();
  clock.sleeps.clear();
  runner.launch();
  EXPECT_EQ(ran, (std::vector<std::string>{"Shop@0"}));  // replayed; the scaffold step neither relaunches nor cleans up
  EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>{1s}));
}

TEST_F(Launch, AStopDuringTheRelaunchOrTheReplayStillCleansUp) {
  struct Case { std::string stopAt, reason; std::vector<std::string> ran; };
  for (const auto& [stopAt, reason, expected] : std::vector<Case>{
           {"OPEN", "Session cancelled during launch.", {"END@0", "OPEN@1", "END@4"}},
           {"Shop", "Session cancelled replaying the resume prefix.", {"END@0", "OPEN@1", "Shop@2", "END@4"}}}) {
    SCOPED_TRACE(stopAt);
    state->markStarted();
    scaffoldAround({roundTap("Shop"), roundTap("Basket")});
    ran.clear();
    clock.sleeps.clear();
    onRun = [&, stopAt = stopAt](const std::string&) {
      if (ran.back().rfind(stopAt + "@", 0) == 0) state->requestStop();
    };
    auto outcome = runner.launch();
    ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
    EXPECT_EQ(std::get<GoalPartial>(outcome).reason, reason);
    EXPECT_EQ(std::get<GoalPartial>(outcome).completionPercent, 0);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>{2s}));  // no wait after a cut-short replay
    EXPECT_TRUE(plannerSent.empty());
  }
}

}  // namespace
}  // namespace quarnel::exploration
