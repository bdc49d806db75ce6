#include "app/agent_bridge/agent_explore_session_runner.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/agent_bridge/agent_context_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_udi_extractor.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/exploration/authoring_goal_loop.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/distillation.hpp"
#include "app/exploration/planner_context.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_platform.hpp"
#include "app/inference/planner_records.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::agent_bridge {

using AuthoredTestInfo = core::AgentRunResult::AuthoredTestInfo;
using Kind = ExploreOutcome::Kind;

namespace {

std::string upperUuid(const base::Uuid& id) { return base::uppercased(id.string()); }

std::string creditText(double credits) {
  std::ostringstream text;
  text << credits;
  return text.str();
}

ExploreOutcome failed(std::string message) { return {.kind = Kind::failed, .message = std::move(message)}; }
class OnceAtExit {
 public:
  explicit OnceAtExit(std::function<void()> action) : action_(std::move(action)) {}
  OnceAtExit(const OnceAtExit&) = delete;
  OnceAtExit& operator=(const OnceAtExit&) = delete;
  ~OnceAtExit() { (*this)(); }
  void operator()() {
    if (auto action = std::exchange(action_, nullptr)) action();
  }

 private:
  std::function<void()> action_;
};

ExploreOutcome blocked(std::string code, std::string message) {
  return {.kind = Kind::blocked, .message = std::move(message), .code = std::move(code)};
}

ExploreOutcome outcomeFor(const exploration::AuthoringActionableFailure& failure) {
  if (failure.failureCase() == exploration::AuthoringActionableFailure::Case::noActiveProject)
    return blocked("unknownProject", "No active project could be resolved for the session.");
  bool android = failure.platform() == core::TargetPlatform::android;
  return blocked("missingAppIdentifier", std::string("The project has no ") +
                                             (android ? "application id" : "bundle identifier") +
                                             " configured — create_test with identity fields (or set it in Project "
                                             "Settings), then retry.");
}

std::string failureWord(const exploration::AuthoringActionableFailure& failure) {
  return failure.failureCase() == exploration::AuthoringActionableFailure::Case::noActiveProject ? "no-active-project"
                                                                                                 : "missing-app-identifier";
}

// The test a goal resumes from, as values: the worker links to it without reading it.
struct ResumeRef {
  base::Uuid id;
  std::string name;
};

// Read where the editor's tests live.
std::optional<ResumeRef> resumeTarget(const core::AgentExploreRequest& request, const std::vector<model::TestPtr>& tests,
                                      const base::Uuid& hostId) {
  auto byId = request.resumeFromTestId ? base::Uuid::parse(*request.resumeFromTestId) : std::nullopt;
  for (const auto& candidate : tests)
    if (byId && candidate->id() == *byId && candidate->id() != hostId) return ResumeRef{candidate->id(), candidate->name()};
  if (!request.resumeFromTestName) return std::nullopt;
  auto named = std::find_if(tests.begin(), tests.end(),
                            [&](const auto& t) { return base::equalIgnoringCase(t->name(), *request.resumeFromTestName); });
  if (named == tests.end() || (*named)->id() == hostId) return std::nullopt;
  return ResumeRef{(*named)->id(), (*named)->name()};
}

// storeGoalTest where the editor's tests live, so that this worker never reads their ids; a
// failed save is thrown here, never into the editor's loop.
void storeWhereTheEditorLives(ExploreEditor& editor, const model::TestPtr& test) {
  std::optional<std::string> failure;
  editor.editInPlace([&](AgentEditor& there) {
    try {
      storeGoalTest(there, test);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  if (failure) throw Error(*failure);
}

// The resumed test runs first, so the goal starts where it ended.
void appendRunTest(model::Test& test, const ResumeRef& resume) {
  auto runTest = std::make_shared<model::RunTestInteraction>();
  runTest->setReferencedTestId(resume.id);
  runTest->setReferencedTestName(resume.name);
  model::ToolboxItem::Fields fields;
  fields.color = model::tileColor(model::InteractionKind::runTest);
  fields.title = std::string(model::tileTitle(model::InteractionKind::runTest));
  fields.interaction = runTest;
  auto step = model::ToolboxItem::make(std::move(fields));
  step->setIsPartOfTest(true);
  auto steps = test.toolboxItems();
  steps.push_back(step);
  test.setToolboxItems(std::move(steps));
}

}  // namespace

inference::GoalDecompositionResponse InferenceExplorePlanner::decompose(
    const std::string& goal, core::TargetPlatform platform, const std::vector<inference::ExistingTestDTO>& inventory) {
  // Six is only asked for; every goal of the answer is taken.
  return client_.goalDecomposition(goal, std::nullopt, AgentExploreSessionRunner::kMaxGoals, inference::inferencePlatformOf(platform),
                                   std::nullopt, inventory);
}

std::optional<inference::DistillAuthoredTestResponse> InferenceExplorePlanner::distill(
    const exploration::ExplorationGoal& goal, core::TargetPlatform platform, bool goalReached,
    const std::vector<inference::DistillStepDTO>& steps) {
  try {
    return client_.distillAuthoredTest(goal.statement, goal.detailedDescription, inference::inferencePlatformOf(platform), goalReached,
                                       steps);
  } catch (const std::exception& error) {
    // The test stays as the session left it; distillation only polishes it.
    base::log(base::LogLevel::warn, base::LogTag::API, "AgentExploreSessionRunner", std::string("Distillation skipped: ") + error.what());
    return std::nullopt;
  }
}

void storeGoalTest(AgentEditor& editor, const model::TestPtr& test) {
  auto tests = editor.tests();
  auto at = std::find_if(tests.begin(), tests.end(), [&](const auto& t) { return t->id() == test->id(); });
  editor.saveTest(test, at == tests.end() ? 0 : static_cast<std::size_t>(at - tests.begin()));
}

AgentExploreSessionRunner::AgentExploreSessionRunner(ExploreSessionInputs inputs) : inputs_(std::move(inputs)) {
  // Each is a step of every session; one left out would make the session quietly do less.
  if (!inputs_.extractor || !inputs_.credits || !inputs_.editor || !inputs_.platform || !inputs_.exploreFlowEnabled ||
      !inputs_.main || !inputs_.linkExecutionStack)
    throw std::invalid_argument(
        "an explore session needs the sub-flow extractor, the credit meter, the editor, the platform, the explore "
        "setting, the main executor and the engine's execution stack");
}

std::string AgentExploreSessionRunner::uniqueTestName(const std::string& base, const std::vector<model::TestPtr>& tests) {
  return exploration::uniqueTestName(base, tests);
}

bool AgentExploreSessionRunner::lacksFunctionalSteps(const model::Test& test) {
  return exploration::lacksFunctionalSteps(test);
}

void AgentExploreSessionRunner::onMain(std::function<void()> task) { inputs_.main->post(std::move(task)); }

void AgentExploreSessionRunner::reportPhase(const std::string& requestId, std::string text) {
  onMain([&feedback = inputs_.feedback, requestId, text = std::move(text)] { feedback.reportExplorePhase(requestId, text); });
}

std::optional<AuthoredTestInfo> AgentExploreSessionRunner::authorGoal(const model::TestPtr& test,
                                                                      const exploration::ExplorationGoal& goal,
                                                                      ExploreEditor& editor,
                                                                      std::optional<double> completionPercent) {
  auto steps = test->toolboxItems();
  std::erase_if(steps, [](const auto& step) { return exploration::isReasoningTile(*step) || step->isRuntimeScaffold; });
  test->setToolboxItems(std::move(steps));
  test->setAutoScaffold(true);
  if (lacksFunctionalSteps(*test)) {
    test->setToolboxItems({});
    editor.deleteTest(test);
    return std::nullopt;
  }
  // Read before the save: from then on the test is the editor's, and the window may edit it.
  AuthoredTestInfo authored{.testId = upperUuid(test->id()),
                            .testName = test->name(),
                            .stepCount = static_cast<std::int64_t>(test->toolboxItems().size()),
                            .completionPercent = completionPercent};
  const auto id = test->id();
  storeWhereTheEditorLives(editor, test);
  inputs_.suites.addToSuite(id, goal.suiteName.value_or("Agent"));
  inputs_.context.scheduleWrite();
  return authored;
}

ExploreOutcome AgentExploreSessionRunner::run(const core::AgentExploreRequest& request, const base::CancellationToken& token) {
  try {
    return runSession(request, token);
  } catch (const std::exception& error) {
    // An engine or editor failure the session cannot classify still ends the request.
    return failed(std::string("Exploration failed: ") + error.what());
  }
}

struct AgentExploreSessionRunner::Session {
  const core::AgentExploreRequest& request;
  const base::CancellationToken& token;
  ExploreEditor* editor = nullptr;
  core::TargetPlatform platform{};
  base::Uuid projectId;
  std::string projectName;
  // What the account has spent when the session starts; the request's cap counts from here.
  std::optional<double> baseline;
  std::vector<exploration::ExplorationGoal> goals;
  std::shared_ptr<exploration::AuthoringSessionState> state;
  std::shared_ptr<std::string> goalName;  // main loop: the goal the published labels belong to

  std::vector<AuthoredTestInfo> authored;
  std::optional<exploration::AuthoringActionableFailure> recorded;
  bool overBudget = false;
  std::size_t stoppedAtGoal = 0;
  std::optional<ExploreOutcome> resumeMissing;
};

namespace {

std::vector<exploration::ExplorationGoal> goalsOf(const inference::GoalDecompositionResponse& answer,
                                                  const core::AgentExploreRequest& request) {
  std::vector<exploration::ExplorationGoal> goals;
  auto promptHash = std::to_string(std::hash<std::string>{}(request.goal));
  for (const auto& dto : answer.testGoals) {
    goals.push_back({.name = answer.testGoals.size() == 1 && request.testName ? *request.testName : dto.name,
                     .statement = dto.goalStatement,
                     .suiteName = answer.suiteName,
                     .parentPromptHash = promptHash,
                     .detailedDescription = dto.detailedDescription,
                     .targetArtifact = dto.targetArtifact,
                     .sessionDirectives = answer.sessionDirectives.value_or(std::vector<std::string>{})});
  }
  return goals;
}

// What the request hears once the goals have run.
ExploreOutcome closingOutcome(const std::vector<AuthoredTestInfo>& authored,
                              const std::optional<exploration::AuthoringActionableFailure>& recorded, bool overBudget,
                              std::size_t stoppedAtGoal, std::size_t goalCount, const core::AgentExploreRequest& request,
                              const std::string& suffix) {
  if (authored.empty() && recorded) return outcomeFor(*recorded);
  std::string listed;
  for (const auto& info : authored)
    listed += (listed.empty() ? "'" : ", '") + info.testName + "' (" + std::to_string(info.stepCount) + " steps)";
  if (overBudget) {
    return {.kind = Kind::budgetExceeded,
            .tests = authored,
            .message = "Stopped at the credit budget (maxCreditSpend " + creditText(*request.maxCreditSpend) +
                       ") before goal " + std::to_string(stoppedAtGoal + 1) + " of " + std::to_string(goalCount) +
                       (authored.empty() ? "; nothing was authored." : "; authored " + listed + ".") + suffix};
  }
  if (authored.empty())
    return {.kind = Kind::partial,
            .message = "Exploration finished but no functional steps survived — rephrase the goals with concrete end "
                       "states to assert."};
  std::string message = "Authored " + std::to_string(authored.size()) + " test" + (authored.size() == 1 ? "" : "s") +
                        ": " + listed + ". Inspect each granularly with describe_project, then run_test / compose them." +
                        suffix;
  if (recorded) message += " Stopped early before the rest: " + failureWord(*recorded) + ".";
  return {.kind = Kind::authored, .tests = authored, .message = message};
}

}  // namespace

ExploreOutcome AgentExploreSessionRunner::runSession(const core::AgentExploreRequest& request,
                                                     const base::CancellationToken& token) {
  Session session{.request = request, .token = token};
  if (auto refused = openSession(session)) return *refused;
  if (auto failure = decomposeGoals(session)) return *failure;
  // Runs once: at the session's end, or while an exception from a collaborator unwinds, so
  // the tracker never counts a session that is gone.
  OnceAtExit teardown{publishSessionState(session)};
  // A cancelled request (cancel_run) stops its session as the Stop button does: the goal under
  // way ends at its next step, and no further goal starts.
  token.onCancel([weak = std::weak_ptr<exploration::AuthoringSessionState>(session.state)] {
    if (auto state = weak.lock()) state->requestStop();
  });
  auto loop = exploration::runAuthoringGoals(session.goals, *session.editor, inputs_.tracker, session.state,
                                             goalHooks(session));
  if (session.resumeMissing) {
    teardown();
    return *session.resumeMissing;
  }
  keepFailedGoal(session, loop);
  auto suffix = factorRecurringSubFlows(session);
  teardown();
  return closingOutcome(session.authored, session.recorded, session.overBudget, session.stoppedAtGoal,
                        session.goals.size(), request, suffix);
}

std::optional<ExploreOutcome> AgentExploreSessionRunner::openSession(Session& session) {
  if (!inputs_.exploreFlowEnabled())
    return blocked("exploreDisabled", "Agent-driven exploration is disabled on this machine (AgentExploreFlowEnabled).");
  if (inputs_.tracker.sessionsUnderWay() > 0)
    return blocked("authoringBusy", "A Quarnel Create session is already running — wait for it to finish, then retry.");
  session.editor = inputs_.editor();
  if (!session.editor) return failed("Quarnel's editor is not ready yet — retry in a few seconds.");
  auto platform = inputs_.platform();
  if (!platform) return failed("No automation engine is bound for the current platform.");
  session.platform = *platform;
  auto projectId = session.editor->currentProjectId();
  if (!projectId) return failed("No project is open in Quarnel's editor — retry in a few seconds.");
  session.projectId = *projectId;
  session.projectName = session.editor->currentProjectName().value_or(session.request.projectName);
  session.baseline = inputs_.credits->creditsSpent();
  return std::nullopt;
}

std::optional<ExploreOutcome> AgentExploreSessionRunner::decomposeGoals(Session& session) {
  reportPhase(session.request.requestId, "Decomposing the goal map…");
  inference::GoalDecompositionResponse answer;
  try {
    // The inventory is made where the window edits the tests; only its values cross here.
    std::vector<inference::ExistingTestDTO> inventory;
    session.editor->editInPlace(
        [&inventory](AgentEditor& there) { inventory = exploration::buildExistingTestInventory(there.tests(), std::nullopt); });
    answer = inputs_.planner.decompose(session.request.goal, session.platform, inventory);
  } catch (const std::exception& error) {
    return failed(std::string("Goal decomposition failed: ") + error.what());
  }
  if (answer.testGoals.empty())
    return failed("Quarnel could not derive any explorable goal — rephrase with concrete end states (one per flow).");
  session.goals = goalsOf(answer, session.request);
  return std::nullopt;
}

// Starts the session's published state and returns what ends it.
std::function<void()> AgentExploreSessionRunner::publishSessionState(Session& session) {
  const auto& id = session.request.requestId;
  ExploreEditor* editor = session.editor;
  // The session's published state lives on the main loop, where the interface reads it; this
  // worker only sets its flags and posts what it shows.
  session.state = exploration::AuthoringSessionState::make(inputs_.tracker, inputs_.main);
  session.state->markStarted();

  // The engine may report its stack at any time on its own thread: the editor gets each stack
  // on the main executor, while it is still the editor this session began with, and never
  // once the session has cleared it.
  auto stackLinked = std::make_shared<std::atomic<bool>>(true);
  auto showStack = [this, provider = inputs_.editor, editor, stackLinked](std::vector<model::TestPtr> stack) {
    onMain([provider, editor, stackLinked, stack = std::move(stack)]() mutable {
      if (!stackLinked->load() && !stack.empty()) return;
      if (provider() == editor) editor->setExecutingTestStack(std::move(stack));
    });
  };
  inputs_.linkExecutionStack([showStack, stackLinked](const std::vector<model::TestPtr>& stack) {
    if (stackLinked->load()) showStack(stack);
  });

  // Subscribed where the labels are published. The goal each label belongs to is the runner's
  // own, set where the labels are read before each goal's labels: the session's goal name is
  // what the window shows, and it names the first goal only once its device is prepared.
  auto labels = std::make_shared<base::Subscription>();
  session.goalName = std::make_shared<std::string>(session.goals.empty() ? std::string() : session.goals.front().name);
  onMain([this, id, labels, goalName = session.goalName,
          weak = std::weak_ptr<exploration::AuthoringSessionState>(session.state)] {
    auto state = weak.lock();
    if (!state) return;
    *labels = state->activityLabel.subscribe([this, id, weak, goalName](const std::string& label) {
      if (label.empty() || weak.expired()) return;
      inputs_.feedback.reportExplorePhase(id, "Authoring '" + *goalName + "': " + label);
    });
  });

  return [this, stackLinked, showStack, labels, state = session.state] {
    inputs_.linkExecutionStack({});
    stackLinked->store(false);
    showStack({});
    state->markFinished();
    onMain([labels, &tracker = inputs_.tracker] {
      labels->cancel();
      tracker.clearActiveSession();
    });
  };
}

exploration::AuthoringGoalHooks AgentExploreSessionRunner::goalHooks(Session& session) {
  const auto& request = session.request;
  exploration::AuthoringGoalHooks hooks;
  hooks.main = inputs_.main;
  hooks.stopBefore = [this, &session](std::size_t i) {
    if (session.token.isCancelled()) return true;
    if (session.baseline && session.request.maxCreditSpend) {
      auto spent = inputs_.credits->creditsSpent();
      if (spent && *spent - *session.baseline >= *session.request.maxCreditSpend) {
        session.overBudget = true;
        session.stoppedAtGoal = i;
        return true;
      }
    }
    const auto& goals = session.goals;
    reportPhase(session.request.requestId,
                "Goal " + std::to_string(i + 1) + "/" + std::to_string(goals.size()) + ": " + goals[i].name);
    onMain([goalName = session.goalName, name = goals[i].name] { *goalName = name; });
    return false;
  };
  hooks.host = [&session](const model::TestPtr& created, std::size_t i) -> model::TestPtr {
    const auto& request = session.request;
    // The goal edits a copy of its own on this worker, never the object the editor shows on the
    // main loop (the loop shows the copy's steps there meanwhile); the editor receives the copy
    // whole when the goal's test is saved. The copy is taken, and the test to resume from is
    // found, where the window edits the editor's tests: this worker reads none of them.
    const bool resumes = i == 0 && (request.resumeFromTestId || request.resumeFromTestName);
    model::TestPtr test;
    std::optional<ResumeRef> resume;
    session.editor->editInPlace([&](AgentEditor& there) {
      test = created->copy();
      if (resumes) resume = resumeTarget(request, there.tests(), test->id());
    });
    if (!test) return nullptr;  // the editor went away before the goal began
    test->setTestDescription("Authored by Quarnel exploration — goal: " + session.goals[i].statement);
    if (!resumes) return test;
    if (!resume) {
      if (test->toolboxItems().empty()) session.editor->deleteTest(test);
      auto identifier = request.resumeFromTestId    ? *request.resumeFromTestId
                        : request.resumeFromTestName ? *request.resumeFromTestName
                                                     : std::string("<missing>");
      session.resumeMissing = failed("resumeFrom test '" + identifier + "' not found in project '" + request.projectName +
                                     "'. Pass an existing test's exact id/name from describe_project, or omit resumeFrom.");
      return nullptr;
    }
    appendRunTest(*test, *resume);
    return test;
  };
  hooks.author = [this, &request, state = session.state](const exploration::ExplorationGoal& goal,
                                                         const model::TestPtr& host,
                                                         const std::vector<inference::CompletedGoalDTO>& completed,
                                                         bool followUp) {
    return inputs_.authoring.author(request.goal, goal, host, state, completed, followUp);
  };
  hooks.distill = [this, &session](const exploration::ExplorationGoal& goal, bool reached,
                                   const std::vector<inference::DistillStepDTO>& steps)
      -> std::optional<inference::DistillAuthoredTestResponse> {
    // Also for a goal stopped by cancel_run: its outcome is handled like any other.
    return inputs_.planner.distill(goal, session.platform, reached, steps);
  };
  hooks.finished = [this, &session](const exploration::AuthoredGoal& done) {
    std::optional<double> percent;
    if (auto* complete = std::get_if<exploration::GoalComplete>(&done.outcome)) {
      percent = complete->completionPercent;
    } else if (auto* partial = std::get_if<exploration::GoalPartial>(&done.outcome)) {
      percent = partial->completionPercent;
    }
    if (auto info = authorGoal(done.test, done.goal, *session.editor, percent)) session.authored.push_back(*info);
  };
  return hooks;
}

void AgentExploreSessionRunner::keepFailedGoal(Session& session, const exploration::AuthoringLoopResult& loop) {
  if (loop.goals.empty()) return;
  const auto& last = loop.goals.back();
  auto* failure = std::get_if<exploration::AuthoringActionableFailure>(&last.outcome);
  if (!failure) return;
  // What the goal authored before it failed stays, as the editor's test showed it while the
  // goal ran; a goal that authored nothing leaves no test behind.
  if (last.test->toolboxItems().empty()) {
    session.editor->deleteTest(last.test);
  } else {
    storeWhereTheEditorLives(*session.editor, last.test);
  }
  session.recorded = *failure;
}

// The templates made of sub-flows that recur among the authored tests; the outcome's closing words.
std::string AgentExploreSessionRunner::factorRecurringSubFlows(Session& session) {
  auto& authored = session.authored;
  // Also after a cancel: the tests authored up to it are kept and factored like any others.
  if (authored.size() < 2) return {};
  ExploreEditor* editor = session.editor;
  std::vector<model::TestPtr> tests;
  editor->editInPlace([&authored, &tests](AgentEditor& there) {
    auto current = there.tests();
    for (const auto& info : authored) {
      auto found = std::find_if(current.begin(), current.end(), [&](const auto& t) { return upperUuid(t->id()) == info.testId; });
      if (found != current.end()) tests.push_back(*found);
    }
  });
  // The proposal is asked for here, on the session's thread; the templates replace steps of
  // the editor's own test objects, which the main loop reads, so reading and changing them
  // runs where the editor lives.
  auto created = inputs_.extractor->extractNow(
      tests, session.platform, session.projectId, session.projectName,
      [editor](const std::function<void(AgentEditor&)>& edit) { editor->editInPlace(edit); });
  if (created.empty()) return {};
  editor->editInPlace([&authored](AgentEditor& there) {
    auto current = there.tests();
    for (auto& info : authored) {
      auto found = std::find_if(current.begin(), current.end(), [&](const auto& t) { return upperUuid(t->id()) == info.testId; });
      if (found != current.end()) info.stepCount = static_cast<std::int64_t>((*found)->toolboxItems().size());
    }
  });
  std::string names;
  for (const auto& made : created) names += (names.empty() ? "'" : ", '") + made.name + "'";
  return " Factored " + std::to_string(created.size()) + " reusable UDI" + (created.size() == 1 ? "" : "s") +
         " from recurring sub-flows: " + names + ". Reference them via create_test/explore_flow next time.";
}

void AgentExplorePath::report(const std::string& requestId, const ExploreOutcome& outcome) {
  using Status = core::AgentRunStatus;
  using Blocked = core::AgentRunResult::BlockedInfo;
  switch (outcome.kind) {
    case Kind::authored:
      return feedback_.reportExploreOutcome(requestId, Status::authored, outcome.message, outcome.tests, std::nullopt);
    case Kind::partial:
      return feedback_.reportExploreOutcome(requestId, Status::warning, outcome.message, outcome.tests, std::nullopt);
    case Kind::budgetExceeded:
      return feedback_.reportExploreOutcome(requestId, Status::blocked, outcome.message, outcome.tests,
                                            Blocked{.code = "budgetExceeded", .message = std::string(kBudgetMessage)});
    case Kind::blocked:
      return feedback_.reportExploreOutcome(requestId, Status::blocked, outcome.message, std::nullopt,
                                            Blocked{.code = outcome.code, .message = outcome.message, .url = outcome.url});
    case Kind::failed:
      return feedback_.reportExploreOutcome(requestId, Status::error, outcome.message, std::nullopt, std::nullopt);
  }
}

void AgentExplorePath::execute(const core::AgentExploreRequest& request, base::CancellationToken token,
                               std::function<void()> done) {
  auto shared = std::make_shared<core::AgentExploreRequest>(request);
  worker_.post([this, shared, token, done] {
    awaitUserScopedStorage(clock_, userStorage_, token);
    main_.post([this, shared, token, done] { resolveAndRun(shared, token, done); });
  });
}

void AgentExplorePath::resolveAndRun(std::shared_ptr<const core::AgentExploreRequest> request,
                                     base::CancellationToken token, std::function<void()> done) {
  ResolutionInputs inputs{.requestId = request->requestId,
                          .projectName = request->projectName,
                          .targetPlatform = request->targetPlatform,
                          .kindWord = "exploration",
                          .toolName = "explore_flow",
                          .bootstrapSource = BuildIdentity::of(*request)};
  resolver_.resolve(std::move(inputs), token, [this, request, token, done](std::optional<WorkContext> context) {
    if (!context) return done();
    feedback_.reportExplorePhase(request->requestId, "Starting Quarnel Create session for: " + request->goal);
    worker_.post([this, request, token, done] {
      auto outcome = std::make_shared<ExploreOutcome>(runner_.run(*request, token));
      main_.post([this, request, token, outcome, done] {
        if (!token.isCancelled()) report(request->requestId, *outcome);
        done();
      });
    });
  });
}

}  // namespace quarnel::agent_bridge
