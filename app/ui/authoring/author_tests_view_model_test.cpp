#include "app/ui/authoring/author_tests_view_model.hpp"

#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "app/agent_bridge/testing/recording_editor.hpp"
#include "app/environment/http_transport.hpp"
#include "app/inference/inference_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/ui/authoring/authoring_looks.hpp"
#include "base/serial_queue.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::authoring {
namespace {

using exploration::AuthoringActionableFailure;

template <typename I>
model::ToolboxItemPtr step(const std::string& prompt) {
  auto interaction = std::make_shared<I>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make(prompt, interaction);
}

class Planner final : public agent_bridge::ExplorePlanner {
 public:
  inference::GoalDecompositionResponse decompose(const std::string& goal, core::TargetPlatform,
                                                 const std::vector<inference::ExistingTestDTO>&) override {
    prompts.push_back(goal);
    if (failure) std::rethrow_exception(failure);
    return answer;
  }
  std::optional<inference::DistillAuthoredTestResponse> distill(const exploration::ExplorationGoal& goal, core::TargetPlatform,
                                                                bool, const std::vector<inference::DistillStepDTO>& steps) override {
    distilled.push_back(goal.name);
    for (const auto& sent : steps) distilledPrompts.push_back(sent.prompt);
    return std::nullopt;
  }
  inference::GoalDecompositionResponse answer;
  std::exception_ptr failure;
  std::vector<std::string> prompts, distilled, distilledPrompts;
};

// The engine as scripted per goal: the steps it commits, and how the goal ends.
class Authoring final : public agent_bridge::GoalAuthoring {
 public:
  struct Script {
    model::ToolboxItems steps;
    std::optional<AuthoringActionableFailure> failure;
    bool pressStop = false;  // the tester presses Stop on the HUD while the goal runs
  };
  exploration::ExplorationGoalOutcome author(const std::string&, const exploration::ExplorationGoal& goal,
                                             const model::TestPtr& host,
                                             const std::shared_ptr<exploration::AuthoringSessionState>& session,
                                             std::vector<inference::CompletedGoalDTO>, bool) override {
    seen.push_back(goal.name);
    threads.push_back(std::this_thread::get_id());
    if (atStart) atStart(session);
    host->setName(goal.name);  // as the engine names its host
    auto& script = scripts[goal.name];
    if (script.pressStop) session->requestStop();
    for (const auto& s : script.steps) {
      auto steps = host->toolboxItems();
      steps.push_back(s->copy());
      host->setToolboxItems(std::move(steps));
      if (afterStep) afterStep(host);
    }
    if (script.failure) return *script.failure;
    return exploration::GoalComplete{host, std::nullopt, 100};
  }
  std::map<std::string, Script> scripts;
  std::vector<std::string> seen;
  std::vector<std::thread::id> threads;  // where each goal ran
  std::function<void(const model::TestPtr& host)> afterStep;  // after each step the engine adds
  // When the launcher gets the goal, before it prepares anything.
  std::function<void(const std::shared_ptr<exploration::AuthoringSessionState>& session)> atStart;
};

std::vector<std::string> prompts(const model::Test& test) {
  std::vector<std::string> texts;
  for (const auto& step : test.toolboxItems()) texts.push_back(step->interaction()->prompt());
  return texts;
}

class AuthorTestsTest : public ::testing::Test {
 protected:
  AuthorTestsTest() {
    planner.answer.testGoals = {{.name = "Login", .goalStatement = "Reach the feed"},
                                {.name = "Login", .goalStatement = "Reach the settings"}};
    model::ToolboxItems twoTaps{step<model::TapInteraction>("Open sign in"), step<model::TapInteraction>("Submit")};
    authoring.scripts["Login"] = {twoTaps, std::nullopt, false};
    editor.list.push_back(model::Test::make(base::Uuid::random(), "Login", {step<model::TapInteraction>("Old")}, 0));
  }

  // One executor stands for the main loop and the worker: every hop runs on this thread, in
  // order, when the test lets it.
  testing::ManualExecutor loop;
  exploration::AuthoringSessionTracker tracker;
  agent_bridge::rig::RecordingEditor editor;
  Planner planner;
  Authoring authoring;
  bool commandCenter = true;
  std::vector<std::size_t> extracted;
  std::shared_ptr<AuthorTestsViewModel> model = AuthorTestsViewModel::create({
      .main = &loop,
      .worker = &loop,
      .tracker = &tracker,
      .planner = &planner,
      .authoring = &authoring,
      .hasCommandCenter = [this] { return commandCenter; },
      .currentPlatform = [] { return core::TargetPlatform::android; },
      .extractSessionTemplates = [this](const std::vector<model::TestPtr>& tests,
                                        core::TargetPlatform) { extracted.push_back(tests.size()); },
  });

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& test : editor.list) out.push_back(test->name());
    return out;
  }
};

TEST_F(AuthorTestsTest, AStartIsRefusedWithItsReasonBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::string prompt;
    bool commandCenter;
    std::string_view error;
  };
  for (const auto& c : std::vector<Case>{{"white space only", " \n\t ", true, AuthorTestsViewModel::kEmptyPrompt},
                                         {"the prompt is checked first", "", false, AuthorTestsViewModel::kEmptyPrompt},
                                         {"no device preview", "Sign in", false, AuthorTestsViewModel::kNoDevice}}) {
    SCOPED_TRACE(c.name);
    model->promptText.set(c.prompt);
    commandCenter = c.commandCenter;
    model->startAuthoring(editor);
    loop.runDue();
    EXPECT_EQ(model->startupError.value(), std::string(c.error));
    EXPECT_FALSE(model->isPreflightChecking.value());
  }
  EXPECT_TRUE(planner.prompts.empty());
  model->promptText.set(" \n");
  EXPECT_FALSE(model->canStartAuthoring());
  model->promptText.set("Sign in");
  EXPECT_TRUE(model->canStartAuthoring());
}

TEST_F(AuthorTestsTest, AFailedOrEmptyGoalAnswerKeepsThePopoverOpenWithTheRightText) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::optional<std::string> reason;
    std::string error;
  };
  std::vector<Case> cases{
      {"unreachable", std::make_exception_ptr(environment::UrlError(environment::UrlErrorCode::timedOut, "timed out")),
       std::nullopt, std::string(AuthorTestsViewModel::kUnreachable)},
      {"outage", std::make_exception_ptr(inference::InferenceError::serviceUnavailable(503)), std::nullopt,
       std::string(AuthorTestsViewModel::kUnavailable)},
      {"other failure", std::make_exception_ptr(environment::UrlError(environment::UrlErrorCode::badServerResponse, "bad")),
       std::nullopt, std::string(AuthorTestsViewModel::kUnavailable)},
      {"no goals, blank reason", nullptr, " \n", std::string(AuthorTestsViewModel::kNoGoals)},
      {"no goals, a reason", nullptr, "  Name a screen of the app. ", "Name a screen of the app."},
  };
  model->promptText.set("  Sign in \n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    planner.failure = c.failure;
    planner.answer.testGoals.clear();
    planner.answer.userFacingReason = c.reason;
    model->startAuthoring(editor);
    EXPECT_TRUE(model->isPreflightChecking.value());
    EXPECT_EQ(model->startupError.value(), std::nullopt);  // a new start clears the old text
    loop.runDue();
    EXPECT_FALSE(model->isPreflightChecking.value());
    EXPECT_EQ(model->startupError.value(), c.error);
    EXPECT_EQ(model->shouldDismissPopover.value(), std::nullopt);
  }
  EXPECT_EQ(planner.prompts.back(), "Sign in");  // sent trimmed
  EXPECT_TRUE(authoring.seen.empty());
}

// The window's distillation tells a step without a prompt by its title.
TEST_F(AuthorTestsTest, TheDistillationTellsAStepWithoutAPromptByItsTitle) {
  auto titled = std::make_shared<model::TapInteraction>();
  titled->setTitle("Sign in button");
  planner.answer.testGoals.resize(1);
  authoring.scripts["Login"] = {{step<model::TapInteraction>("Open the menu"), model::ToolboxItem::make("TAP", titled)},
                                std::nullopt, false};
  model->promptText.set("Sign in");
  model->startAuthoring(editor);
  loop.runDue();
  EXPECT_EQ(planner.distilledPrompts, (std::vector<std::string>{"Open the menu", "Sign in button"}));
}

TEST_F(AuthorTestsTest, ASessionAuthorsEachGoalIntoAUniquelyNamedTestAndKeepsOnlyFunctionalOnes) {
  planner.answer.testGoals.push_back({.name = "Wait only", .goalStatement = "Nothing to do"});
  authoring.scripts["Wait only"] = {{step<model::DelayInteraction>("Wait")}, std::nullopt, false};
  std::vector<base::Uuid> markers;
  auto sub = model->sessionCompletionMarker.subscribe([&](const auto& marker) { markers.push_back(*marker); });
  model->promptText.set("Sign in twice");
  model->startAuthoring(editor);
  loop.runDue();

  EXPECT_NE(model->shouldDismissPopover.value(), std::nullopt);
  EXPECT_EQ(authoring.seen, (std::vector<std::string>{"Login", "Login", "Wait only"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Login", "Login (2)", "Login (3)"}));
  EXPECT_EQ(editor.deleted, (std::vector<std::string>{"Wait only"}));
  ASSERT_EQ(model->authoredTestIds.value().size(), 2u);
  EXPECT_EQ(model->authoredTestIds.value()[0], editor.list[1]->id());
  EXPECT_EQ(editor.list[1]->toolboxItems().size(), 2u);  // the goal's copy reached the editor
  EXPECT_EQ(model->goalOutcomes.value().outcomes.size(), 3u);
  // The goals' own names, beside their outcomes, for what the window tells at the end.
  EXPECT_EQ(model->goalOutcomes.value().goalNames, (std::vector<std::string>{"Login", "Login", "Wait only"}));
  // Two committed steps ask for distillation; one delay step does not.
  EXPECT_EQ(planner.distilled, (std::vector<std::string>{"Login", "Login"}));
  EXPECT_EQ(extracted, (std::vector<std::size_t>{3}));
  EXPECT_EQ(markers.size(), 1u);
  EXPECT_FALSE(model->isSessionActive.value());
  EXPECT_FALSE(model->sessionState->isRunning.value());
  EXPECT_EQ(tracker.activeAuthoringTestId.value(), std::nullopt);
  EXPECT_EQ(tracker.activeSessionState.value(), nullptr);
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
}

// A round stopped while the planner thinks leaves its thinking tile in the goal's test. The
// session's end keeps it beside the functional steps, and every kept test is saved as its
// column shows it.
TEST_F(AuthorTestsTest, TheSessionsEndKeepsThinkingTilesAndSavesEachKeptTest) {
  planner.answer.testGoals = {{.name = "Sign in", .goalStatement = "a"}, {.name = "Orders", .goalStatement = "b"}};
  auto thinking = step<model::ExplorationReasoningInteraction>("Analyzing visuals…");
  authoring.scripts["Sign in"] = {{step<model::TapInteraction>("Open"), thinking}, std::nullopt, false};
  authoring.scripts["Orders"] = {{step<model::TapInteraction>("Orders")}, std::nullopt, false};
  std::vector<std::string> savedWhenMarked;
  auto sub = model->sessionCompletionMarker.subscribe([&](const auto& marker) {
    if (marker) savedWhenMarked = editor.saved;
  });
  model->promptText.set("Sign in, then the orders");
  model->startAuthoring(editor);
  loop.runDue();

  ASSERT_EQ(names(), (std::vector<std::string>{"Login", "Sign in", "Orders"}));
  EXPECT_EQ(prompts(*editor.list[1]), (std::vector<std::string>{"Open", "Analyzing visuals…"}));
  EXPECT_EQ(prompts(*editor.list[2]), (std::vector<std::string>{"Orders"}));
  // Each goal's test is stored as the goal ends, then once more by the session's end.
  EXPECT_EQ(savedWhenMarked, (std::vector<std::string>{"Sign in", "Orders", "Sign in", "Orders"}));
}

// Opening another project stops the session while its goal still runs; the goal ends after the
// other project is in, and what it authored is no test of that project: nothing is saved there,
// nothing becomes a template of it.
TEST_F(AuthorTestsTest, ASessionStoppedByOpeningAnotherProjectSavesNothingIntoIt) {
  authoring.afterStep = [&](const model::TestPtr&) {
    if (editor.projectId == std::nullopt || !model->sessionState->isRunning.value()) return;
    editor.projectId = base::Uuid::random();
    model->sessionState->requestStop();
  };
  model->promptText.set("Sign in twice");
  model->startAuthoring(editor);
  loop.runDue();

  EXPECT_EQ(authoring.seen, (std::vector<std::string>{"Login"}));
  EXPECT_TRUE(editor.saved.empty()) << editor.saved.front();
  EXPECT_TRUE(extracted.empty());
  EXPECT_FALSE(model->isSessionActive.value());
}

// The goal authors a copy of its own off the main loop, and the column of the editor's test
// fills as the engine adds steps: each change reaches the editor's test on the main loop's turn.
TEST_F(AuthorTestsTest, TheGoalsColumnFillsAsTheEngineAddsSteps) {
  planner.answer.testGoals.resize(1);
  using Shown = std::vector<std::vector<std::string>>;
  Shown beforeTurn, afterTurn;
  model::TestPtr shown;
  authoring.afterStep = [&](const model::TestPtr& host) {
    shown = editor.list.back();  // "Login (2)", the editor's own object
    ASSERT_NE(shown, host);
    beforeTurn.push_back(prompts(*shown));
    loop.runDue();
    afterTurn.push_back(prompts(*shown));
  };
  model->promptText.set("Sign in");
  model->startAuthoring(editor);
  loop.runDue();

  EXPECT_EQ(beforeTurn, (Shown{{}, {"Open sign in"}}));
  EXPECT_EQ(afterTurn, (Shown{{"Open sign in"}, {"Open sign in", "Submit"}}));
  // At the goal's end the editor holds the goal's own test; the steps it showed were copies.
  ASSERT_NE(editor.list.back(), shown);
  EXPECT_EQ(prompts(*editor.list.back()), (std::vector<std::string>{"Open sign in", "Submit"}));
  EXPECT_NE(editor.list.back()->toolboxItems()[0], shown->toolboxItems()[0]);
}

// Each goal's name is the session's from the moment its test shows the session, before the
// launcher gets the goal: the first goal's as well as every later one's.
TEST_F(AuthorTestsTest, EveryGoalIsNamedBeforeTheLauncherGetsIt) {
  planner.answer.testGoals = {{.name = "Sign in", .goalStatement = "a"}, {.name = "Orders", .goalStatement = "b"}};
  authoring.scripts["Sign in"] = authoring.scripts["Orders"] = {{step<model::TapInteraction>("Open")}, std::nullopt, false};
  struct Seen {
    OverlayPanel panel;
    std::optional<std::string> goalName;
    bool columnShowsSession;
  };
  std::vector<Seen> seen;
  authoring.atStart = [&](const std::shared_ptr<exploration::AuthoringSessionState>& session) {
    loop.runDue();  // what the main loop shows by now
    seen.push_back({overlayPanel(session->isRunning.value(), session->currentGoalName.value()), session->currentGoalName.value(),
                    tracker.activeAuthoringTestId.value() == editor.list.back()->id() &&
                        tracker.activeSessionState.value() == session});
  };
  model->promptText.set("Sign in, then the orders");
  model->startAuthoring(editor);
  loop.runDue();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].panel, OverlayPanel::hud);
  EXPECT_EQ(seen[0].goalName, "Sign in");
  EXPECT_TRUE(seen[0].columnShowsSession);
  EXPECT_EQ(seen[1].panel, OverlayPanel::hud);
  EXPECT_EQ(seen[1].goalName, "Orders");
  EXPECT_TRUE(seen[1].columnShowsSession);
}

TEST_F(AuthorTestsTest, AnActionableFailureOrAStopEndsTheGoalsAndTheSessionWindsUp) {
  struct Case {
    const char* name;
    Authoring::Script second;
    std::size_t outcomes;
    bool actionable;
  };
  model::ToolboxItems twoTaps{step<model::TapInteraction>("Open"), step<model::TapInteraction>("Save")};
  std::vector<Case> cases{
      {"no app identifier", {twoTaps, AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::android), false}, 2,
       true},
      {"stop pressed", {{}, std::nullopt, true}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor.list.clear();
    editor.deleted.clear();
    authoring.seen.clear();
    extracted.clear();
    planner.answer.testGoals = {{.name = "First", .goalStatement = "a"},
                                {.name = "Second", .goalStatement = "b"},
                                {.name = "Third", .goalStatement = "c"}};
    authoring.scripts["First"] = {twoTaps, std::nullopt, false};
    authoring.scripts["Second"] = c.second;
    authoring.scripts["Third"] = {twoTaps, std::nullopt, false};
    model->promptText.set("Three flows");
    model->startAuthoring(editor);
    loop.runDue();
    EXPECT_EQ(authoring.seen, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(model->goalOutcomes.value().outcomes.size(), c.outcomes);
    EXPECT_EQ(model->actionableFailure.value().has_value(), c.actionable);
    // The first goal's test stays; the second keeps its steps only when it has functional ones.
    EXPECT_EQ(names().front(), "First");
    EXPECT_EQ(extracted, (std::vector<std::size_t>{2}));
    if (!c.actionable) EXPECT_EQ(editor.deleted, (std::vector<std::string>{"Second"}));
    // A goal that failed keeps, stored, what it authored before it failed.
    if (c.actionable) {
      ASSERT_EQ(names(), (std::vector<std::string>{"First", "Second"}));
      EXPECT_EQ(prompts(*editor.list[1]), (std::vector<std::string>{"Open", "Save"}));
      EXPECT_EQ(editor.saved.back(), "Second");
    }
    EXPECT_FALSE(model->isSessionActive.value());
    model->actionableFailure.set(std::nullopt);
  }
}

// The session's loop works where the editor lives: the names, the new tests, the lookups, the
// saves and the finish all on the main loop. Only the requests, the goals' runs and the
// extraction go to the worker, whose thread never calls the editor.
TEST(AuthorTestsThreads, TheSessionReadsAndChangesTheEditorOnTheMainLoopOnly) {
  testing::ManualExecutor main;
  base::SerialQueue worker("authoring");
  exploration::AuthoringSessionTracker tracker;
  agent_bridge::rig::RecordingEditor editor;
  editor.ownedHere();
  editor.list.push_back(model::Test::make(base::Uuid::random(), "Login", {step<model::TapInteraction>("Old")}, 0));
  Planner planner;
  planner.answer.testGoals = {{.name = "Login", .goalStatement = "Reach the feed"},
                              {.name = "Login", .goalStatement = "Reach the settings"}};
  Authoring authoring;
  authoring.scripts["Login"] = {{step<model::TapInteraction>("Open sign in"), step<model::TapInteraction>("Submit")},
                                std::nullopt, false};
  std::atomic<int> extractions{0};
  auto model = AuthorTestsViewModel::create({
      .main = &main,
      .worker = &worker,
      .tracker = &tracker,
      .planner = &planner,
      .authoring = &authoring,
      .hasCommandCenter = [] { return true; },
      .currentPlatform = [] { return core::TargetPlatform::android; },
      .extractSessionTemplates = [&](const std::vector<model::TestPtr>&, core::TargetPlatform) { ++extractions; },
  });
  model->promptText.set("Sign in twice");
  model->startAuthoring(editor);
  ASSERT_TRUE(main.runUntil([&] { return model->sessionCompletionMarker.value().has_value(); }));
  worker.waitUntilIdle();

  EXPECT_EQ(editor.offThreadCalls.load(), 0);
  ASSERT_EQ(authoring.threads.size(), 2u);
  EXPECT_NE(authoring.threads[0], std::this_thread::get_id());
  std::vector<std::string> names;
  for (const auto& test : editor.list) names.push_back(test->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Login", "Login (2)", "Login (3)"}));
  EXPECT_EQ(prompts(*editor.list[2]), (std::vector<std::string>{"Open sign in", "Submit"}));
  EXPECT_EQ(planner.distilled, (std::vector<std::string>{"Login", "Login"}));
  EXPECT_EQ(extractions.load(), 1);
  EXPECT_EQ(model->authoredTestIds.value().size(), 2u);
}

}  // namespace
}  // namespace quarnel::ui::authoring
