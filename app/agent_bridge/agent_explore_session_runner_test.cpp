/*
 * Runs an exploration request through a session runner whose planner, authoring engine, credit
 * meter and template proposer are scripted doubles, then checks the outcome, the editor's tests
 * and the result envelope. The planner turns the request into goals, the engine double adds
 * scripted steps to each goal's test, and distillation and template extraction may then shorten
 * those steps. Some tests call the runner directly, while others go through the path, which also
 * resolves the project and writes the envelope to disk. Work queued on the main executor happens
 * only when a test drives it, so the order of queued calls is under the test's control. Two tests
 * run the session on a second thread to check that editor and library changes stay on the main
 * loop. The last two tests cover the inference-backed planner and unique naming without the
 * fixture.
 */
#include "app/agent_bridge/agent_explore_session_runner.hpp"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_context_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_udi_extractor.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/agent_bridge/testing/recording_editor.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "core/agent_paths.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using OutcomeKind = ExploreOutcome::Kind;

// Builds an item whose title and prompt are the same text, so an expectation on either can use one
// string. Tests that must tell the two apart build their items by hand. The interaction type
// decides how the session treats the step, for example as functional or as a mere wait.
template <typename I>
model::ToolboxItemPtr step(const std::string& prompt) {
  auto interaction = std::make_shared<I>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make(prompt, interaction);
}

// Answers from its fields without contacting a service and records what it was asked. The
// recordings in `sent` and `sentPrompts` grow across sessions, so a test that runs several must
// clear what it compares.
class Planner final : public ExplorePlanner {
 public:
  inference::GoalDecompositionResponse decompose(const std::string&, core::TargetPlatform,
                                                 const std::vector<inference::ExistingTestDTO>& inventory) override {
    // Cleared on entry so the names describe one request. They are recorded before the failure
    // check, so a decomposition that throws still leaves its inventory behind.
    inventoryNames.clear();
    for (const auto& entry : inventory) inventoryNames.push_back(entry.name);
    if (fails) throw Error("service unavailable");
    return answer;
  }
  std::optional<inference::DistillAuthoredTestResponse> distill(const exploration::ExplorationGoal&, core::TargetPlatform,
                                                                bool, const std::vector<inference::DistillStepDTO>& steps) override {
    std::vector<std::int64_t> indices;
    for (const auto& step : steps) indices.push_back(step.index);
    // One inner list is added per request, so the outer size counts distillation requests and each
    // inner list shows which step positions were offered. No request at all leaves the outer list
    // empty, which differs from a request with no steps.
    sent.push_back(indices);
    for (const auto& step : steps) sentPrompts.push_back(step.prompt);
    return distilled;  // none by default: the request failed and the test stays as authored
  }
  inference::GoalDecompositionResponse answer;
  bool fails = false;
  std::optional<inference::DistillAuthoredTestResponse> distilled;
  std::vector<std::vector<std::int64_t>> sent;
  std::vector<std::string> sentPrompts;
  std::vector<std::string> inventoryNames;  // of the last decomposition asked for
};

// The engine's side as scripted per goal name: the steps it commits and how the goal ends;
// every goal spends `creditsPerGoal`.
class Authoring final : public GoalAuthoring {
 public:
  // A script is looked up by goal name, not by the name of the test being filled. Operator []
  // creates an empty script for an unknown goal, which then completes without adding steps.
  struct Script {
    model::ToolboxItems steps;
    std::optional<exploration::AuthoringActionableFailure> failure;
    std::vector<std::string> labels;  // what the session says it does, in turn
  };
  // Plays one goal from start to finish on the calling thread: labels first, then the
  // `whileAuthoring` hook, then the spending and the steps, and last the scripted end. A hook that
  // throws leaves the goal recorded in `goalsSeen`, but with no credits spent and no steps added.
  exploration::ExplorationGoalOutcome author(const std::string&, const exploration::ExplorationGoal& goal,
                                             const model::TestPtr& host,
                                             const std::shared_ptr<exploration::AuthoringSessionState>& session,
                                             std::vector<inference::CompletedGoalDTO> completedGoals,
                                             bool earlierGoalRan) override {
    goalsSeen.push_back(goal.name);
    // Keeps the session state alive after the run, so a test can still read its stop flag or set a
    // label on it once the session has ended.
    lastSession = session;
    for (const auto& label : scripts[goal.name].labels) {
      session->showActivity(label);
      // Called after each label, including an empty one, so a test can drain the main executor and
      // look at the envelope between two labels.
      if (afterLabel) afterLabel();
    }
    if (whileAuthoring) whileAuthoring(host);
    completedCounts.push_back(completedGoals.size());
    earlier.push_back(earlierGoalRan);
    // Spending happens after the hook and before the end is decided, so a goal that fails with an
    // actionable failure still costs credits. With the defaults the total goes from 10 to 12 after
    // one goal and to 14 after two.
    spent += creditsPerGoal;
    auto& script = scripts[goal.name];
    // Starts from the steps the host already has, so a RUN TEST step put there for a resumed
    // session stays in front of the scripted ones.
    auto steps = host->toolboxItems();
    // Copies are added because the same script can serve several goals or sessions. Later changes
    // to an authored test's items then leave the script's own items alone.
    for (const auto& s : script.steps) steps.push_back(s->copy());
    host->setToolboxItems(std::move(steps));
    // The steps are already on the host here, so a failed goal leaves behind what it had authored.
    if (script.failure) return *script.failure;
    return exploration::GoalComplete{host, std::nullopt, 100};
  }
  std::map<std::string, Script> scripts;
  std::function<void()> afterLabel;
  std::function<void(const model::TestPtr&)> whileAuthoring;
  std::shared_ptr<exploration::AuthoringSessionState> lastSession;
  std::vector<std::string> goalsSeen;
  std::vector<std::size_t> completedCounts;
  std::vector<bool> earlier;
  double spent = 10;
  double creditsPerGoal = 2;
};

// Reads the engine double's running total, so spending by a goal is visible at once to the budget
// check. It holds a reference, so the engine double must outlive it.
class Meter final : public CreditMeter {
 public:
  explicit Meter(const Authoring& authoring) : authoring_(authoring) {}
  std::optional<double> creditsSpent() const override { return authoring_.spent; }

 private:
  const Authoring& authoring_;
};

class Suites final : public SuiteFiling {
 public:
  void addToSuite(const base::Uuid& id, const std::string& suite) override { filed.emplace_back(id, suite); }
  std::vector<std::pair<base::Uuid, std::string>> filed;
};

class CountingRefresh final : public ContextRefresh {
 public:
  void scheduleWrite() override { ++count; }
  int count = 0;
};

// Returns one fixed proposal and ignores the tests it is given. With no answer set, which is the
// default, no template is proposed and the authored step counts stay as scripted.
class Proposer final : public SessionUdiProposer {
 public:
  std::optional<inference::ExtractSessionUDIsResponse> propose(core::TargetPlatform,
                                                              const std::vector<inference::SessionTestDTO>&) override {
    return answer;
  }
  std::optional<inference::ExtractSessionUDIsResponse> answer;
};

// Wires the real resolver, extractor, runner and path to the doubles. Later members keep
// references to earlier ones or capture `this`, so declaration order is also the required
// construction order. The flags can be changed in mid-test because the callbacks read them again
// at each call.
class ExploreTest : public ::testing::Test, protected rig::FeedbackWorld {
 protected:
  // Sets up the common case: a project folder named Shop and two goals that start with the same
  // three steps. Sign in ends there and Sign out has a fourth step, so the shared part lies at
  // positions 0 to 2 in both tests.
  ExploreTest() {
    fs::create_directories(home.root() / "Projects" / "Shop");
    planner.answer.testGoals = {{.name = "Sign in", .goalStatement = "Reach the home feed"},
                                {.name = "Sign out", .goalStatement = "Reach the login screen"}};
    model::ToolboxItems login{step<model::TapInteraction>("Open sign in"), step<model::InputInteraction>("$user"),
                              step<model::TapInteraction>("Submit")};
    // The vector copy shares the item pointers with the first script. That is harmless here
    // because the engine double copies each item before it gives it to a test.
    auto signOut = login;
    signOut.push_back(step<model::TapInteraction>("Sign out"));
    authoring.scripts["Sign in"] = {login, std::nullopt, {}};
    authoring.scripts["Sign out"] = {signOut, std::nullopt, {}};
  }

  // Each call draws a new random request id. The id also names the envelope file, so several
  // requests in one test don't overwrite each other's results.
  core::AgentExploreRequest request() {
    core::AgentExploreRequest made;
    made.requestId = base::Uuid::random().string();
    made.projectName = "Shop";
    made.goal = "Sign in and out";
    return made;
  }
  // Tracks the request, executes it and drives the main executor until the path reports its end,
  // then reads the envelope from disk. The path gets the main executor for both of its executor
  // arguments, so the session runs on the test's own thread.
  core::AgentRunResult throughThePath(const core::AgentExploreRequest& made) {
    // Tracking comes first so the request has an envelope that the path can update.
    feedback.trackExploreRequest(made);
    bool finished = false;
    // The callback captures a local by reference, which is sound as long as the path finishes
    // before this method returns. The expectation on the next line is what checks that it did.
    path.execute(made, base::CancellationToken{}, [&] { finished = true; });
    EXPECT_TRUE(main.runUntil([&] { return finished; }));
    return envelope(made.requestId);
  }
  static core::AgentRunResult envelope(const std::string& requestId) {
    auto result = core::AgentRunResult::read(core::AgentPaths::agentResultsDirectory() / (requestId + ".json"));
    // A missing or unreadable envelope is thrown rather than returned empty, so the test stops at
    // once with a clear cause instead of comparing default values.
    if (!result) throw std::runtime_error("no envelope");
    return *result;
  }

  projects::internal::RecordingScheduler scheduler;
  DeferredTargetReadiness readiness;
  // The root is worked out at each call, not once. That lets a user who becomes active during a
  // wait switch the resolver to that user's own folder. The lambda reads flags declared further
  // down, so it must not be called before the fixture is fully built.
  ProjectResolver resolver{feedback, scheduler, readiness, [this] {
    return usersOwnRoot && userActive() ? home.root() / "Users" / "u1" / "Projects" : home.root() / "Projects";
  }};
  templates::UserDefinedInteractionManager library{[this] { return home.root() / "User"; }};
  exploration::AuthoringSessionTracker tracker;
  rig::RecordingEditor editor;
  Planner planner;
  Authoring authoring;
  Meter meter{authoring};
  Suites suites;
  CountingRefresh refresh;
  Proposer proposer;
  AgentUdiExtractor extractor{proposer, library, refresh, main, main, clock};
  bool enabled = true;
  bool editorReady = true;
  // Holds whatever callback the runner last linked. Tests call it to play the engine, and an empty
  // value shows that the runner has unlinked itself.
  ExecutionStackCallback engineStack;
  bool signedIn = true;
  bool signInPending = false;
  std::optional<base::Date> activatesAt;
  bool usersOwnRoot = false;
  // True either at once or when the clock reaches `activatesAt`. With both `signedIn` false and no
  // activation time the user never becomes active.
  bool userActive() const { return signedIn || (activatesAt && clock.now() >= *activatesAt); }
  // Returns a complete set of inputs by value, so a test can blank one entry without touching the
  // runner that the fixture owns.
  ExploreSessionInputs inputs() {
    return ExploreSessionInputs{
        .feedback = feedback, .tracker = tracker, .planner = planner, .authoring = authoring, .suites = suites,
        .context = refresh, .extractor = &extractor, .credits = &meter,
        .editor = [this]() -> ExploreEditor* { return editorReady ? &editor : nullptr; },
        .platform = [] { return std::make_optional(core::TargetPlatform::iOS); },
        .exploreFlowEnabled = [this] { return enabled; },
        .main = &main,
        .linkExecutionStack = [this](ExecutionStackCallback callback) { engineStack = std::move(callback); }};
  }
  // Built from `inputs()` during member initialization, so the doubles passed by reference or
  // pointer must be declared above this line. The flags are read through `this` and may change
  // afterwards.
  AgentExploreSessionRunner runner{inputs()};
  AgentExplorePath path{feedback, resolver, runner, main, main, clock,
                        UserStorageState{[this] { return userActive(); }, [this] { return signInPending; }}};
};

// Each input is a step of every session; the one left out would be skipped in silence.
TEST_F(ExploreTest, ARunnerWithoutOneOfItsInputsIsRefused) {
  // The generic lambdas let each entry clear a member of a different type: pointers become null
  // and the callbacks become empty functions.
  const std::vector<std::pair<std::string, std::function<void(ExploreSessionInputs&)>>> missing{
      {"extractor", [](auto& given) { given.extractor = nullptr; }},
      {"credits", [](auto& given) { given.credits = nullptr; }},
      {"editor", [](auto& given) { given.editor = {}; }},
      {"platform", [](auto& given) { given.platform = {}; }},
      {"exploreFlowEnabled", [](auto& given) { given.exploreFlowEnabled = {}; }},
      {"main", [](auto& given) { given.main = nullptr; }},
      {"linkExecutionStack", [](auto& given) { given.linkExecutionStack = {}; }},
  };
  for (const auto& [name, leaveOut] : missing) {
    // A new complete set for each entry keeps the omissions apart. If one set were reused, the
    // first missing input would make every later construction throw as well, and those checks
    // would prove nothing.
    auto given = inputs();
    leaveOut(given);
    EXPECT_THROW(AgentExploreSessionRunner{given}, std::invalid_argument) << name;
  }
}

TEST_F(ExploreTest, GoalsAreAuthoredFiledAndTheirRecurringSubflowBecomesATemplate) {
  // The positions 0 to 2 include both ends, so one template step replaces three. Sign in goes from
  // 3 steps to 1, and Sign out goes from 4 to 2, which are the counts the message reports.
  proposer.answer = inference::ExtractSessionUDIsResponse{{{"Log in", {{"Sign in", 0, 2}, {"Sign out", 0, 2}}, std::nullopt}}};
  auto result = throughThePath(request());
  EXPECT_EQ(result.statusValue(), core::AgentRunStatus::authored);
  ASSERT_TRUE(result.authoredTests());
  ASSERT_EQ(result.authoredTests()->size(), 2u);
  const auto& first = (*result.authoredTests())[0];
  EXPECT_EQ(first.testName, "Sign in");
  EXPECT_EQ(first.stepCount, 1);  // after the substitution
  EXPECT_EQ(first.completionPercent, 100);
  // The single-test field repeats the first entry of the list, so a reader that knows only that
  // field still gets a result.
  EXPECT_EQ(result.authoredTest(), first);
  EXPECT_EQ(result.message(),
            "Authored 2 tests: 'Sign in' (1 steps), 'Sign out' (2 steps). Inspect each granularly with describe_project, "
            "then run_test / compose them. Factored 1 reusable UDI from recurring sub-flows: 'Log in'. Reference them "
            "via create_test/explore_flow next time.");
  // Filed in the suite the answer names, or "Agent" without one.
  ASSERT_EQ(suites.filed.size(), 2u);
  EXPECT_EQ(suites.filed[0].second, "Agent");
  // The envelope writes ids in upper case, so the filed id has to be converted before the two can
  // be compared.
  EXPECT_EQ(base::uppercased(suites.filed[0].first.string()), first.testId);
  auto signIn = editor.list[0];
  EXPECT_TRUE(signIn->autoScaffold());
  EXPECT_EQ(signIn->testDescription(), "Authored by Quarnel exploration — goal: Reach the home feed");
  // The goal worked on a copy of its own off the main loop; meanwhile the editor's object only
  // showed copies of the copy's steps, set on the main loop.
  ASSERT_FALSE(editor.added.empty());
  // The object first added and the one now in the list are different: the goal's finished copy has
  // taken the place of the one the window was showing. Code that keeps a pointer to the added
  // object would therefore hold an outdated test.
  EXPECT_NE(editor.added[0], signIn);
  EXPECT_TRUE(editor.added[0]->testDescription().empty());
  // The displayed object still has the three authored steps. The template replaced steps in the
  // goal's copy only, which has one step by now.
  EXPECT_EQ(editor.added[0]->toolboxItems().size(), 3u);
  EXPECT_TRUE(std::dynamic_pointer_cast<model::UserDefinedInteraction>(signIn->toolboxItems()[0]->interaction()));
  // Each goal's test is saved once when authored, then again with the template in its steps.
  EXPECT_EQ(editor.saved, (std::vector<std::string>{"Sign in", "Sign out", "Sign in", "Sign out"}));
  // The first goal is told that none ran before it and receives no completed goals. The second is
  // told that one did and receives that one.
  EXPECT_EQ(authoring.earlier, (std::vector<bool>{false, true}));
  EXPECT_EQ(authoring.completedCounts, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);  // torn down
}

// As in the application, the session runs on a worker of its own while the editor and the
// template library live on the main loop: the session's template is saved there, and replaces
// steps of the editor's tests there, never from the session's thread.
TEST_F(ExploreTest, TheSessionsTemplateChangesTheEditorsTestsAndTheLibraryOnlyOnTheMainLoop) {
  proposer.answer = inference::ExtractSessionUDIsResponse{{{"Log in", {{"Sign in", 0, 2}, {"Sign out", 0, 2}}, std::nullopt}}};
  // From here on the editor double treats the main executor as its home and records edits made
  // from another thread, which the test reads back at the end.
  editor.liveOn(main);
  const auto mainThread = std::this_thread::get_id();
  std::vector<bool> libraryChangedOnMain;
  // The returned subscription is kept in a variable so that it stays alive for the whole session.
  // Each change adds one entry, so the later comparison with a single true value checks both the
  // thread and the number of changes.
  auto changes = library.subscribeToChanges([&] { libraryChangedOnMain.push_back(std::this_thread::get_id() == mainThread); });
  bool ended = false;
  ExploreOutcome outcome;
  std::thread session([&] {
    outcome = runner.run(request());
    // The flag is set through the main executor, so it is written and read on one thread and needs
    // no lock. The outcome is written on the worker and read only after the join.
    main.post([&] { ended = true; });
  });
  // The main loop must keep running while the session works, because the session's calls to the
  // editor are carried out here. Joining first would leave the worker waiting for a loop that
  // nobody drives.
  EXPECT_TRUE(main.runUntil([&] { return ended; }));
  session.join();

  ASSERT_EQ(outcome.kind, OutcomeKind::authored);
  ASSERT_EQ(outcome.tests.size(), 2u);
  EXPECT_EQ(outcome.tests[0].stepCount, 1);  // read after the substitution
  ASSERT_EQ(library.templates().size(), 1u);
  EXPECT_EQ(libraryChangedOnMain, std::vector<bool>{true});
  EXPECT_EQ(editor.offThreadEdits, std::vector<std::string>{});
  for (const auto& test : editor.list)
    EXPECT_TRUE(std::dynamic_pointer_cast<model::UserDefinedInteraction>(test->toolboxItems()[0]->interaction()));
}

// The window goes on editing the tests on the main loop while the session runs on its worker:
// the inventory the goals are asked with, the test resumed from, each goal's own copy and the
// saves are all read where the tests live. No live list of tests reaches the worker, and what
// the window set on a goal's new test before the goal took it over is in the goal's copy.
TEST_F(ExploreTest, TheSessionReadsTheEditorsTestsOnlyOnTheMainLoop) {
  auto onboarding = model::Test::make(base::Uuid::random(), "Onboarding", {step<model::TapInteraction>("Skip")}, 0);
  editor.list = {onboarding};
  editor.liveOn(main);
  // Right after the worker found the first goal's new test, before its next call reaches the
  // editor, the tester turns self-healing on for that test.
  bool found = false;
  bool changed = false;
  editor.onCarried = [&](std::string_view call) {
    // This test comes before the one that sets `found`, so the lookup itself doesn't trigger the
    // change. The next carried call does, which puts the edit between the lookup and whatever the
    // session asks for next. `changed` keeps it to a single edit.
    if (found && !changed) {
      editor.added.front()->setSelfHealingMode(model::SelfHealingMode::fullTest);
      changed = true;
    }
    if (call == "firstTestNamed") found = true;
  };
  auto made = request();
  // Written in lower case while the test is called Onboarding, so the run also shows that the name
  // to resume from is matched without regard to case.
  made.resumeFromTestName = "onboarding";
  bool ended = false;
  ExploreOutcome outcome;
  std::thread session([&] {
    outcome = runner.run(made);
    main.post([&] { ended = true; });
  });
  EXPECT_TRUE(main.runUntil([&] { return ended; }));
  session.join();

  ASSERT_EQ(outcome.kind, OutcomeKind::authored);
  ASSERT_EQ(outcome.tests.size(), 2u);
  EXPECT_EQ(editor.listsHandedOff.load(), 0);
  // Only the existing test is in the inventory. It was taken before the session added tests for
  // its own goals.
  EXPECT_EQ(planner.inventoryNames, std::vector<std::string>{"Onboarding"});
  ASSERT_EQ(editor.list.size(), 3u);
  const auto& signIn = editor.list[1];
  // The goal's copy is in the second place of the list and has the id reported in the outcome. The
  // setting made on the displayed object must have reached this copy, or the user's change would
  // be lost when the copy replaces it.
  EXPECT_EQ(base::uppercased(signIn->id().string()), outcome.tests[0].testId);
  EXPECT_EQ(signIn->selfHealingMode(), model::SelfHealingMode::fullTest);
  ASSERT_FALSE(signIn->toolboxItems().empty());
  auto runTest = std::dynamic_pointer_cast<model::RunTestInteraction>(signIn->toolboxItems()[0]->interaction());
  ASSERT_TRUE(runTest);
  // The reference stores both the id and the name as the test spells it, not as the request did.
  EXPECT_EQ(runTest->referencedTestId(), onboarding->id());
  EXPECT_EQ(runTest->referencedTestName(), "Onboarding");
}

TEST_F(ExploreTest, ASmallCreditCapStopsBeforeTheNextGoalWithTheTestsSoFar) {
  auto made = request();
  // The session starts at 10 and stands at 12 after the first goal. The difference of 2 is over
  // 1.5, so the second goal doesn't start. The cap is checked between goals, so a goal under way
  // can go past it.
  made.maxCreditSpend = 1.5;  // the first goal spends 2
  auto result = throughThePath(made);
  EXPECT_EQ(result.statusValue(), core::AgentRunStatus::blocked);
  ASSERT_TRUE(result.blocked());
  EXPECT_EQ(result.blocked()->code, "budgetExceeded");
  EXPECT_EQ(result.blocked()->message, std::string(AgentExplorePath::kBudgetMessage));
  ASSERT_TRUE(result.authoredTests());
  EXPECT_EQ(result.authoredTests()->size(), 1u);
  EXPECT_EQ(result.message(),
            "Stopped at the credit budget (maxCreditSpend 1.5) before goal 2 of 2; authored 'Sign in' (3 steps).");
  EXPECT_EQ(authoring.goalsSeen, (std::vector<std::string>{"Sign in"}));

  // The cap counts from what was spent when the session started, not from zero.
  authoring.spent = 1000;
  made = request();
  // Reaching the cap exactly is enough to stop: 1002 less the starting 1000 is 2. If the count
  // began at zero, the cap would already be passed and this session would run no goal, leaving the
  // total of goals seen at 1 instead of 2.
  made.maxCreditSpend = 2;
  EXPECT_EQ(throughThePath(made).statusValue(), core::AgentRunStatus::blocked);
  EXPECT_EQ(authoring.goalsSeen.size(), 2u);
}

TEST_F(ExploreTest, PreconditionsAndEmptyAnswersEndBeforeAnySession) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    OutcomeKind kind;
    std::string code;
    std::string message;
  };
  // Declared outside the cases because the busy session has to stay alive after `arrange` returns,
  // until the runner has been asked.
  std::shared_ptr<exploration::AuthoringSessionState> other;
  std::vector<Case> cases{
      {"switched off", [&] { enabled = false; }, OutcomeKind::blocked, "exploreDisabled",
       "Agent-driven exploration is disabled on this machine (AgentExploreFlowEnabled)."},
      {"another session runs", [&] {
         other = exploration::AuthoringSessionState::make(tracker);
         other->markStarted();
       },
       OutcomeKind::blocked, "authoringBusy", "A Quarnel Create session is already running — wait for it to finish, then retry."},
      {"no editor", [&] { editorReady = false; }, OutcomeKind::failed, "", "Quarnel's editor is not ready yet — retry in a few seconds."},
      {"no project", [&] { editor.projectId.reset(); }, OutcomeKind::failed, "",
       "No project is open in Quarnel's editor — retry in a few seconds."},
      {"decomposition fails", [&] { planner.fails = true; }, OutcomeKind::failed, "", "Goal decomposition failed: service unavailable"},
      {"no goals", [&] { planner.answer.testGoals.clear(); }, OutcomeKind::failed, "",
       "Quarnel could not derive any explorable goal — rephrase with concrete end states (one per flow)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto outcome = runner.run(request());
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(editor.list.empty());
    // The foreign session must be marked as finished before the next case, or the runner would
    // answer that case as busy too.
    if (other) {
      other->markFinished();
      other.reset();
    }
    // Undoes what the cases changed so that each is judged alone. The cleared goal list is not
    // restored, so that case has to remain the last.
    enabled = editorReady = true;
    editor.projectId = base::Uuid::random();
    planner.fails = false;
  }
  EXPECT_TRUE(authoring.goalsSeen.empty());
}

TEST_F(ExploreTest, ResumingNamingAndEndsWithoutFunctionalSteps) {
  auto onboarding = model::Test::make(base::Uuid::random(), "Onboarding", {step<model::TapInteraction>("Skip")}, 0);
  editor.list = {onboarding, model::Test::make(base::Uuid::random(), "Solo", {}, 1), model::Test::make(base::Uuid::random(), "Solo (2)", {}, 2)};
  // With a single goal the request's own test name is used in place of the goal's. The engine
  // double is also asked under that name, which is why the script below is stored as Solo and not
  // under the unique name.
  planner.answer.testGoals.resize(1);
  auto made = request();
  made.testName = "Solo";  // one goal: the request's name, made unique
  made.resumeFromTestName = "ONBOARDING";
  authoring.scripts["Solo"] = {{step<model::TapInteraction>("Go")}, std::nullopt, {}};
  auto outcome = runner.run(made);
  ASSERT_EQ(outcome.kind, OutcomeKind::authored);
  // Both Solo and Solo (2) are taken, so counting goes on to 3.
  EXPECT_EQ(outcome.tests[0].testName, "Solo (3)");
  auto authored = editor.list.back();
  ASSERT_EQ(authored->toolboxItems().size(), 2u);
  EXPECT_EQ(authored->toolboxItems()[0]->title(), "RUN TEST");
  auto runTest = std::dynamic_pointer_cast<model::RunTestInteraction>(authored->toolboxItems()[0]->interaction());
  ASSERT_TRUE(runTest);
  EXPECT_EQ(runTest->referencedTestId(), onboarding->id());

  made = request();
  // Text that is not a valid id is reported as a test that was not found, with the text quoted as
  // given. It neither throws nor falls back to starting from the beginning.
  made.resumeFromTestId = "not-a-uuid";
  auto count = editor.list.size();
  outcome = runner.run(made);
  EXPECT_EQ(outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(outcome.message,
            "resumeFrom test 'not-a-uuid' not found in project 'Shop'. Pass an existing test's exact id/name from "
            "describe_project, or omit resumeFrom.");
  EXPECT_EQ(editor.list.size(), count);  // the empty new test is gone again
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);

  // Only waits and reasoning: the test is deleted and nothing survived.
  auto reasoning = model::ToolboxItem::make("Why", std::make_shared<model::ExplorationReasoningInteraction>());
  // Neither a wait nor a reasoning note counts as a functional step, so a test made of just these
  // two is treated like an empty one.
  authoring.scripts["Sign in"] = {{step<model::WaitToLoadInteraction>("Wait"), reasoning}, std::nullopt, {}};
  outcome = runner.run(request());
  EXPECT_EQ(outcome.kind, OutcomeKind::partial);
  EXPECT_EQ(outcome.message,
            "Exploration finished but no functional steps survived — rephrase the goals with concrete end states to "
            "assert.");
  EXPECT_EQ(editor.deleted.back(), "Sign in");
}

TEST_F(ExploreTest, AnActionableFailureEndsTheLoop) {
  planner.answer.testGoals.push_back({.name = "Browse", .goalStatement = "See the catalogue"});
  // The second of three goals fails. The first goal's test still makes the outcome a success, and
  // the reason for stopping is added to the message.
  authoring.scripts["Sign out"].failure = exploration::AuthoringActionableFailure::noActiveProject();
  auto outcome = runner.run(request());
  ASSERT_EQ(outcome.kind, OutcomeKind::authored);
  EXPECT_EQ(outcome.tests.size(), 1u);
  EXPECT_NE(outcome.message.find(" Stopped early before the rest: no-active-project."), std::string::npos);
  EXPECT_EQ(authoring.goalsSeen.size(), 2u);  // Browse never starts
  // What the failed goal authored stays in the editor, stored.
  ASSERT_EQ(editor.list.size(), 2u);
  // The failed goal isn't among the outcome's tests, yet its four steps were saved. The outcome
  // therefore can't be used to tell which tests the session left in the editor.
  EXPECT_EQ(editor.list[1]->toolboxItems().size(), 4u);
  EXPECT_EQ(editor.saved.back(), "Sign out");

  // Now the first goal fails, so there is no finished test to report and the failure itself
  // becomes the outcome, with its own code and advice.
  authoring.scripts["Sign in"].failure = exploration::AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::android);
  outcome = runner.run(request());
  EXPECT_EQ(outcome.kind, OutcomeKind::blocked);
  EXPECT_EQ(outcome.code, "missingAppIdentifier");
  EXPECT_EQ(outcome.message,
            "The project has no application id configured — create_test with identity fields (or set it in Project "
            "Settings), then retry.");
}

// cancel_run of the executing request: the session is told to stop as its Stop button would,
// the goal under way ends there and no later goal starts; the goal's outcome is still handled
// (its distillation asked for) and the tests authored so far still have their recurring
// sub-flows factored out.
TEST_F(ExploreTest, ACancelledRequestStopsItsSessionAndStillHandlesWhatItAuthored) {
  planner.answer.testGoals.push_back({.name = "Never started", .goalStatement = "See the catalogue"});
  proposer.answer = inference::ExtractSessionUDIsResponse{{{"Log in", {{"Sign in", 0, 2}, {"Sign out", 0, 2}}, std::nullopt}}};
  base::CancellationToken token;
  authoring.whileAuthoring = [&](const model::TestPtr&) {
    // The goal's name is recorded before the hook runs, so a size of 2 means that the second goal
    // is under way.
    if (authoring.goalsSeen.size() == 2) token.cancel();  // during "Sign out"
  };
  auto outcome = runner.run(request(), token);
  ASSERT_TRUE(authoring.lastSession);
  // Cancelling the token reaches the session as a stop request on its shared state. The engine
  // double ignores that flag and ends its goal as usual, so the steps the template needs are
  // there.
  EXPECT_TRUE(authoring.lastSession->stopRequested());
  EXPECT_EQ(authoring.goalsSeen, (std::vector<std::string>{"Sign in", "Sign out"}));
  EXPECT_EQ(planner.sent.size(), 2u);  // both goals distilled, the cancelled one too
  EXPECT_EQ(library.templates().size(), 1u);
  EXPECT_NE(outcome.message.find("Factored 1 reusable UDI from recurring sub-flows: 'Log in'."), std::string::npos)
      << outcome.message;
  EXPECT_EQ(tracker.sessionsUnderWay(), 0);
}

// A blocked outcome's page (where the user signs in or buys credits) reaches the envelope.
TEST_F(ExploreTest, ABlockedOutcomeKeepsItsUrl) {
  auto made = request();
  feedback.trackExploreRequest(made);
  path.report(made.requestId, ExploreOutcome{.kind = OutcomeKind::blocked,
                                             .message = "Out of credits.",
                                             .code = "insufficientCredits",
                                             .url = "https://quarnel.example/billing"});
  // The report is queued on the main executor, so the envelope has to be read after this call.
  main.runDue();
  auto result = envelope(made.requestId);
  ASSERT_TRUE(result.blocked());
  EXPECT_EQ(result.blocked()->code, "insufficientCredits");
  EXPECT_EQ(result.blocked()->url, "https://quarnel.example/billing");
}

TEST_F(ExploreTest, ActivityLabelsAreReportedUnderTheGoalInProgressUntilTheSessionEnds) {
  auto made = request();
  feedback.trackExploreRequest(made);
  std::vector<std::string> seen;
  authoring.afterLabel = [&] {
    // The report for the label just shown is still queued at this point. Draining the executor
    // writes it, so the envelope read next belongs to this label.
    main.runDue();
    seen.push_back(envelope(made.requestId).message().value_or(""));
  };
  authoring.scripts["Sign in"].labels = {"Tapping Open sign in", ""};
  authoring.scripts["Sign out"].labels = {"Typing $user"};
  ASSERT_EQ(runner.run(made).kind, OutcomeKind::authored);
  main.runDue();
  // An empty label reports nothing: the envelope keeps the label before it.
  EXPECT_EQ(seen, (std::vector<std::string>{"Authoring 'Sign in': Tapping Open sign in",
                                            "Authoring 'Sign in': Tapping Open sign in",
                                            "Authoring 'Sign out': Typing $user"}));
  // The session has ended but its state object is still alive. Setting a label on it now must
  // change nothing, or a late label could overwrite the message of a finished request.
  authoring.lastSession->activityLabel.set("Long after");
  main.runDue();
  EXPECT_EQ(envelope(made.requestId).message(), "Authoring 'Sign out': Typing $user");
}

TEST_F(ExploreTest, TheEngineStackReachesTheEditorWhileTheSessionRuns) {
  std::vector<model::TestPtr> signIn;
  authoring.whileAuthoring = [&](const model::TestPtr& host) {
    ASSERT_TRUE(engineStack);
    if (host->name() == "Sign in") {
      signIn = {host};
      std::thread engine([&] { engineStack({host}); });  // the engine reports from its own thread
      // Joined before the queue is drained, so the report is known to be queued and its absence
      // can't be put down to timing.
      engine.join();
      main.runDue();
      EXPECT_EQ(editor.executing.size(), 1u);
    } else {
      // This report is left in the queue on purpose. If it were delivered after the session's end,
      // the editor would go on showing a test as running although nothing runs.
      engineStack({host});  // still queued when the session ends: the clearing wins
    }
  };
  ASSERT_EQ(runner.run(request()).kind, OutcomeKind::authored);
  EXPECT_FALSE(engineStack);  // the engine's callback is gone
  main.runDue();
  // Exactly two updates arrive: the stack of the first goal and the empty one that clears it. The
  // report queued during the second goal isn't delivered.
  EXPECT_EQ(editor.executing, (std::vector<std::vector<model::TestPtr>>{signIn, {}}));

  // An editor that went away mid-session is left alone.
  editor.executing.clear();
  authoring.whileAuthoring = [&](const model::TestPtr& host) {
    engineStack({host});
    // The editor is looked up again through the callback when the queued work runs, so neither the
    // report before this line nor the clearing at the end reaches an editor that has gone.
    editorReady = false;
  };
  runner.run(request());
  main.runDue();
  EXPECT_TRUE(editor.executing.empty());
}

TEST_F(ExploreTest, AnEngineFailureEndsTheSessionAsFailedAndFreesTheTracker) {
  authoring.whileAuthoring = [](const model::TestPtr& host) {
    if (host->name() == "Sign out") throw Error("the device went away");
  };
  // The first goal completes before the second throws, but the outcome is still a failure. An
  // exception weighs more than the tests authored earlier, unlike an actionable failure.
  auto outcome = runner.run(request());
  EXPECT_EQ(outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(outcome.message, "Exploration failed: the device went away");
  // The session count, the id of the test being authored and the engine's callback must be
  // released on the exception path as well. A count left above zero would make later requests end
  // as busy.
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
  EXPECT_EQ(tracker.activeAuthoringTestId.value(), std::nullopt);
  EXPECT_FALSE(engineStack);
  authoring.whileAuthoring = nullptr;
  EXPECT_EQ(runner.run(request()).kind, OutcomeKind::authored);  // the next request is not refused as busy
}

TEST_F(ExploreTest, DistillationDropsAndRewritesOnlyAmongTheCommittedSteps) {
  auto openApp = [] {
    auto builtIn = std::make_shared<model::BuiltInInteraction>();
    builtIn->setCommand(core::BuiltInCommand::openApplication);
    return model::ToolboxItem::make("Open app", builtIn);
  };
  auto reasoning = [] { return model::ToolboxItem::make("Why", std::make_shared<model::ExplorationReasoningInteraction>()); };
  auto prompts = [](const model::Test& test) {
    std::vector<std::string> texts;
    for (const auto& item : test.toolboxItems()) texts.push_back(item->interaction()->prompt());
    return texts;
  };
  // This answer keeps positions 1, 3 and 4 and rewrites the value at 3. Position 5 was offered but
  // isn't in the keep list, so it is dropped.
  inference::DistillAuthoredTestResponse cleanUp{.keepIndices = {1, 3, 4},
                                                 .dropReasons = std::map<std::string, std::string>{{"5", "noise"}},
                                                 .rewrites = std::vector<inference::DistillRewriteDTO>{{3, "uniquifyValue", std::nullopt, std::nullopt}}};
  struct Case {
    const char* name;
    model::ToolboxItems steps;
    std::optional<inference::DistillAuthoredTestResponse> answer;
    std::vector<std::vector<std::int64_t>> sent;
    std::vector<std::string> after;
  };
  std::vector<Case> cases{
      // Positions count every step, also those that are not sent.
      {"kept and rewritten",
       {openApp(), step<model::TapInteraction>("Open sign in"), reasoning(), step<model::InputInteraction>("jane@shop.test"),
        step<model::TapInteraction>("Submit"), step<model::TapInteraction>("Dismiss banner")},
       cleanUp, {{1, 3, 4, 5}},
       {openApp()->interaction()->prompt(), "Open sign in", "jane[[randomDigits(6)]]@shop.test", "Submit"}},
      {"request failed",
       {step<model::TapInteraction>("Open sign in"), step<model::TapInteraction>("Dismiss banner")},
       std::nullopt, {{0, 1}}, {"Open sign in", "Dismiss banner"}},
      {"one committed step is never sent", {openApp(), step<model::TapInteraction>("Go")}, cleanUp, {},
       {openApp()->interaction()->prompt(), "Go"}},
  };
  planner.answer.testGoals.resize(1);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    authoring.scripts["Sign in"].steps = c.steps;
    planner.distilled = c.answer;
    // The planner double collects requests across sessions, so earlier ones are cleared to compare
    // just this case.
    planner.sent.clear();
    ASSERT_EQ(runner.run(request()).kind, OutcomeKind::authored);
    EXPECT_EQ(planner.sent, c.sent);
    // Each run adds one test at the end of the list, so the last entry belongs to this case even
    // though earlier cases left theirs behind.
    EXPECT_EQ(prompts(*editor.list.back()), c.after);
  }
}

// The service rewrites what a step does, so it is sent the step's prompt as it stands, even an
// empty one; the title is only the step's label.
TEST_F(ExploreTest, DistillationSendsEachStepsPromptNeverItsTitle) {
  auto titled = [](const std::string& title, const std::string& prompt) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(prompt);
    return model::ToolboxItem::make(title, tap);
  };
  // Two steps share a title and one has no prompt, so sending titles, or using the title where the
  // prompt is empty, would give a different list.
  authoring.scripts["Sign in"].steps = {titled("Tap", "Open sign in"), titled("Tap", ""), titled("Submit form", "Submit")};
  planner.answer.testGoals.resize(1);
  ASSERT_EQ(runner.run(request()).kind, OutcomeKind::authored);
  EXPECT_EQ(planner.sentPrompts, (std::vector<std::string>{"Open sign in", "", "Submit"}));
}

TEST_F(ExploreTest, AnUnknownProjectIsCreatedFromTheRequestsBuildIdentityAndExplored) {
  struct Case {
    const char* platform;
    std::function<void(core::AgentExploreRequest&)> identity;
    projects::ProjectSettings settings;
  };
  projects::ProjectSettings android;
  // The expected settings are complete and compared as a whole, so a field filled from the other
  // platform's identity would fail the comparison too.
  android.androidProjectPath = "/src/garden-android";
  android.applicationId = "com.example.garden";
  android.androidBuildBeforeScheduledRuns = true;
  android.activePlatform = core::TargetPlatform::android;
  projects::ProjectSettings iOS;
  iOS.xcodeProjectPath = "/src/Garden.xcodeproj";
  iOS.bundleIdentifier = "com.example.garden";
  iOS.buildBeforeScheduledRuns = true;
  iOS.activePlatform = core::TargetPlatform::iOS;
  std::vector<Case> cases{
      {"android", [](auto& r) {
         r.androidProjectPath = "/src/garden-android";
         r.applicationId = "com.example.garden";
         r.iosProjectPath = "/src/Garden.xcodeproj";  // not the platform asked for
       },
       android},
      {nullptr, [](auto& r) {
         r.iosProjectPath = "/src/Garden.xcodeproj";
         r.bundleIdentifier = "com.example.garden";
       },
       iOS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform ? c.platform : "none");
    auto made = request();
    // A different name for each case makes sure that the project is unknown when its request
    // arrives.
    made.projectName = std::string("Garden ") + (c.platform ? c.platform : "iOS");
    // Left unset for the second case, which shows that a request naming no platform is treated as
    // one for iOS.
    if (c.platform) made.targetPlatform = c.platform;
    c.identity(made);
    auto result = throughThePath(made);
    EXPECT_EQ(result.statusValue(), core::AgentRunStatus::authored);
    auto folder = home.root() / "Projects" / made.projectName;
    EXPECT_EQ(loadSettingsOrDefault(folder), c.settings);
    auto record = projects::Project::decode(*base::readFile(folder / "metadata.json"));
    EXPECT_EQ(record.name, made.projectName);
    EXPECT_EQ(record.path, folder);
    EXPECT_TRUE(record.tests.empty());
  }
}

TEST_F(ExploreTest, WithoutUsableIdentityAnUnknownProjectAsksForItAndNothingIsCreated) {
  // The text begins with the closing quote of the project name, because the name is put in front
  // of it for each case.
  const std::string hint =
      "' was found. Pass build identity to bootstrap it (iOS: iosProjectPath + bundleIdentifier; Android: "
      "androidProjectPath + applicationId), or create it first with create_test.";
  struct Case {
    std::string project;
    std::optional<std::string> platform;
  };
  // All four requests carry a complete Android pair. The first two lack the iOS pair that their
  // platform needs, while the last two fail because of the name: one points to the parent folder
  // and the other contains a separator.
  for (const auto& c : std::vector<Case>{{"Garden", std::nullopt},
                                         {"Garden", "Android"},  // not "android": the iOS pair is needed
                                         {"..", "android"},
                                         {"a/b", "android"}}) {
    SCOPED_TRACE(c.project + " " + c.platform.value_or("none"));
    auto made = request();
    made.projectName = c.project;
    made.targetPlatform = c.platform;
    made.androidProjectPath = "/src/garden-android";
    made.applicationId = "com.example.garden";
    auto result = throughThePath(made);
    EXPECT_EQ(result.statusValue(), core::AgentRunStatus::blocked);
    ASSERT_TRUE(result.blocked());
    EXPECT_EQ(result.blocked()->code, "unknownProject");
    EXPECT_EQ(result.message(), "No Quarnel project named '" + c.project + hint);
  }
  // Listing the folder finds leftovers that the result wouldn't show, such as the parent folder of
  // a nested name.
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(home.root() / "Projects")) folders.push_back(entry.path().filename());
  EXPECT_EQ(folders, std::vector<std::string>{"Shop"});  // not even "a"
  EXPECT_TRUE(authoring.goalsSeen.empty());
}

TEST_F(ExploreTest, ASignInBeingRestoredIsWaitedForSoTheUsersProjectIsFound) {
  // The project lies only in the user's own root, which is in force once the user is active.
  auto start = clock.now();
  signedIn = false;
  signInPending = true;
  activatesAt = start + std::chrono::seconds(3);
  usersOwnRoot = true;
  // With the shared folder gone, resolving too early would find no project and, without build
  // identity in the request, end as blocked. An authored result therefore shows that the path
  // waited.
  fs::remove_all(home.root() / "Projects" / "Shop");
  fs::create_directories(home.root() / "Users" / "u1" / "Projects" / "Shop");
  EXPECT_EQ(throughThePath(request()).statusValue(), core::AgentRunStatus::authored);
  EXPECT_EQ(scheduler.currentProjectPath, home.root() / "Users" / "u1" / "Projects" / "Shop");
  // The user becomes active after 3 seconds, and the path may notice at most 250 milliseconds
  // later. The time is the test clock's, so the limit doesn't depend on the speed of the machine.
  EXPECT_LE(clock.now() - start, std::chrono::milliseconds(3250));

  // A request cancelled meanwhile stops waiting and is neither resolved nor answered here.
  activatesAt.reset();
  // With no activation time the sign-in would stay pending for good, so just the cancelled token
  // can end this wait.
  auto made = request();
  feedback.trackExploreRequest(made);
  base::CancellationToken token;
  token.cancel();
  bool finished = false;
  auto before = clock.now();
  path.execute(made, token, [&] { finished = true; });
  ASSERT_TRUE(main.runUntil([&] { return finished; }));
  // An unchanged clock shows that a token cancelled beforehand is noticed before any waiting step.
  // The completion callback still has to be called, or whoever started the path would wait
  // forever.
  EXPECT_EQ(clock.now(), before);
  EXPECT_EQ(envelope(made.requestId).statusValue(), core::AgentRunStatus::received);
  EXPECT_EQ(authoring.goalsSeen.size(), 2u);  // only the first request's goals
}

TEST(InferencePlanner, HandsOnTheServicesWholeDistillationAndNothingWhenItFails) {
  inference::test::InferenceFixture world;
  // The two answers are used in order, one per request. The second has text where a list of
  // numbers is expected, so it arrives but can't be decoded.
  world.stand.script("distillAuthoredTest",
                     {quarnel::testing::InferenceBackend::answer(
                          R"({"keepIndices":[1],"dropReasons":{"2":"detour"},"rewrites":[{"index":1,"op":"uniquifyValue"}]})"),
                      quarnel::testing::InferenceBackend::answer(R"({"keepIndices":"all"})")});
  InferenceExplorePlanner planner{*world.client};
  exploration::ExplorationGoal goal{.name = "Sign in", .statement = "Reach the home feed"};
  std::vector<inference::DistillStepDTO> steps{{1, "Input", "jane@shop.test"}, {2, "Tap", "Dismiss banner"}};
  auto answer = planner.distill(goal, core::TargetPlatform::iOS, true, steps);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->keepIndices, (std::vector<std::int64_t>{1}));
  // The reasons are keyed by the step's position written as text, while the kept positions are
  // numbers.
  EXPECT_EQ(answer->dropReasons->at("2"), "detour");
  ASSERT_TRUE(answer->rewrites);
  EXPECT_EQ((*answer->rewrites)[0].op, "uniquifyValue");
  EXPECT_FALSE(planner.distill(goal, core::TargetPlatform::iOS, true, steps));  // an answer that does not decode
}

TEST(ExploreNaming, UniqueNamesCountUpAndCompareExactly) {
  std::vector<model::TestPtr> tests{model::Test::make(base::Uuid::random(), "Login", {}, 0),
                                    model::Test::make(base::Uuid::random(), "Login (2)", {}, 1),
                                    model::Test::make(base::Uuid::random(), "login", {}, 2)};
  // Login and Login (2) are taken, so the first free number is 3. The plain name counts as the
  // first, so numbering begins at 2.
  EXPECT_EQ(AgentExploreSessionRunner::uniqueTestName("Login", tests), "Login (3)");
  // Neither Login nor login equals LOGIN when case matters, so the name is returned unchanged. The
  // lookup of a test to resume from is looser and ignores case.
  EXPECT_EQ(AgentExploreSessionRunner::uniqueTestName("LOGIN", tests), "LOGIN");
}

}  // namespace
}  // namespace quarnel::agent_bridge
