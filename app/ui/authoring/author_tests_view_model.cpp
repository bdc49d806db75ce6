#include "app/ui/authoring/author_tests_view_model.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/automation/run/test_execution.hpp"
#include "app/environment/http_transport.hpp"
#include "app/exploration/authoring_goal_loop.hpp"
#include "app/exploration/planner_context.hpp"
#include "app/inference/inference_error.hpp"
#include "app/model/interaction.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::ui::authoring {
namespace {

std::string trimmedPrompt(const std::string& text) { return std::string(base::trimmed(text)); }

model::TestPtr testWithId(const std::vector<model::TestPtr>& tests, const base::Uuid& id) {
  auto found = std::find_if(tests.begin(), tests.end(), [&](const auto& test) { return test && test->id() == id; });
  return found == tests.end() ? nullptr : *found;
}

// Hands the goal's test to the editor only while it still holds the project the session began
// in, checked and stored in one turn of the editor's loop: a session stopped by opening another
// project ends after that project is in, and its test is no test of that project.
void storeInSessionProject(agent_bridge::ExploreEditor& editor, const std::optional<base::Uuid>& project,
                           const model::TestPtr& test) {
  // A failed save must not escape into the editor's loop: its text crosses back and is thrown here.
  std::optional<std::string> failure;
  editor.editInPlace([&](agent_bridge::AgentEditor& there) {
    if (there.currentProjectId() != project) return;
    try {
      agent_bridge::storeGoalTest(there, test);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  if (failure) throw Error(*failure);
}

}  // namespace

AuthorTestsServices windowAuthorTestsServices(const agent_bridge::WindowAuthoring& road, base::Executor* main,
                                              base::Executor* worker,
                                              std::function<core::TargetPlatform()> currentPlatform,
                                              std::function<bool()> hasDevice) {
  AuthorTestsServices services;
  services.main = main;
  services.worker = worker;
  services.tracker = &road.tracker;
  services.planner = &road.planner;
  services.authoring = &road.authoring;
  services.hasCommandCenter = hasDevice ? std::move(hasDevice) : [] { return true; };
  services.currentPlatform = std::move(currentPlatform);
  services.extractSessionTemplates = road.extractSessionTemplates;
  services.linkExecutionStack = road.linkExecutionStack;
  return services;
}

std::shared_ptr<AuthorTestsViewModel> AuthorTestsViewModel::create(AuthorTestsServices services) {
  if (!services.main) throw Error("AuthorTestsViewModel needs the main executor");
  if (!services.worker) throw Error("AuthorTestsViewModel needs a worker");
  if (!services.tracker) throw Error("AuthorTestsViewModel needs the session tracker");
  if (!services.planner) throw Error("AuthorTestsViewModel needs the planner");
  if (!services.authoring) throw Error("AuthorTestsViewModel needs the session launcher");
  if (!services.currentPlatform) throw Error("AuthorTestsViewModel needs the current platform");
  return std::shared_ptr<AuthorTestsViewModel>(new AuthorTestsViewModel(std::move(services)));
}

AuthorTestsViewModel::AuthorTestsViewModel(AuthorTestsServices services)
    : sessionState(exploration::AuthoringSessionState::make(*services.tracker, services.main)),
      services_(std::move(services)) {}

AuthorTestsViewModel::~AuthorTestsViewModel() {
  preflightTask_.cancel();
  if (sessionTask_) sessionTask_->cancel();
}

bool AuthorTestsViewModel::canStartAuthoring() const {
  return !trimmedPrompt(promptText.value()).empty() && !sessionState->isRunning.value() && !isPreflightChecking.value();
}

std::string AuthorTestsViewModel::startupErrorMessage(const std::exception& error) {
  using Code = environment::UrlErrorCode;
  if (auto* url = dynamic_cast<const environment::UrlError*>(&error)) {
    switch (url->code()) {
      case Code::notConnectedToInternet:
      case Code::networkConnectionLost:
      case Code::cannotConnectToHost:
      case Code::cannotFindHost:
      case Code::dnsLookupFailed:
      case Code::timedOut:
      case Code::secureConnectionFailed:
      case Code::dataNotAllowed:
        return std::string(kUnreachable);
      default:
        break;
    }
  }
  // A temporary outage and every other failure read the same to the tester.
  return std::string(kUnavailable);
}

std::vector<exploration::ExplorationGoal> AuthorTestsViewModel::goalsOf(const inference::GoalDecompositionResponse& answer,
                                                                        const std::string& trimmed) {
  // Stable within one run of the program only, which is all the service needs to group goals.
  char hash[24];
  std::snprintf(hash, sizeof hash, "%llx", static_cast<unsigned long long>(std::hash<std::string>{}(trimmed)));
  std::vector<exploration::ExplorationGoal> goals;
  for (const auto& dto : answer.testGoals) {
    goals.push_back({.name = dto.name,
                     .statement = dto.goalStatement,
                     .suiteName = answer.suiteName,
                     .parentPromptHash = hash,
                     .detailedDescription = dto.detailedDescription,
                     .targetArtifact = dto.targetArtifact,
                     .sessionDirectives = answer.sessionDirectives.value_or(std::vector<std::string>{})});
  }
  return goals;
}

void AuthorTestsViewModel::startAuthoring(agent_bridge::ExploreEditor& editor) {
  auto prompt = trimmedPrompt(promptText.value());
  if (prompt.empty()) {
    startupError.set(std::string(kEmptyPrompt));
    return;
  }
  if (!services_.hasCommandCenter || !services_.hasCommandCenter()) {
    startupError.set(std::string(kNoDevice));
    return;
  }
  startupError.set(std::nullopt);
  actionableFailure.set(std::nullopt);
  isPreflightChecking.set(true);
  const auto platform = services_.currentPlatform();
  auto inventory = exploration::buildExistingTestInventory(editor.tests(), std::nullopt);

  // A new check replaces the handle of an earlier one without cancelling it.
  preflightTask_ = base::CancellationToken();
  auto weak = weak_from_this();
  services_.worker->post([weak, token = preflightTask_, prompt, platform, inventory = std::move(inventory),
                          planner = services_.planner, main = services_.main, &editor] {
    if (token.isCancelled() || weak.expired()) return;
    std::optional<inference::GoalDecompositionResponse> answer;
    std::optional<std::string> failure;
    try {
      answer = planner->decompose(prompt, platform, inventory);
    } catch (const std::exception& error) {
      failure = startupErrorMessage(error);
    }
    main->post([weak, token, prompt, answer = std::move(answer), failure = std::move(failure), &editor] {
      auto self = weak.lock();
      if (!self) return;
      self->isPreflightChecking.set(false);
      if (token.isCancelled()) return;
      if (failure) return void(self->startupError.set(*failure));
      self->onGoals(*answer, prompt, editor);
    });
  });
}

void AuthorTestsViewModel::onGoals(const inference::GoalDecompositionResponse& answer, const std::string& prompt,
                                   agent_bridge::ExploreEditor& editor) {
  if (answer.testGoals.empty()) {
    auto reason = answer.userFacingReason ? trimmedPrompt(*answer.userFacingReason) : std::string();
    startupError.set(reason.empty() ? std::string(kNoGoals) : reason);
    return;
  }
  startSession(goalsOf(answer, prompt), prompt, editor);
}

// What one session carries from one turn of the main executor to the next.
struct AuthorTestsViewModel::Session {
  std::vector<exploration::ExplorationGoal> goals;
  std::string prompt;
  agent_bridge::ExploreEditor* editor = nullptr;
  std::optional<base::Uuid> project;
  base::CancellationToken token;
  std::size_t next = 0;  // the goal to try next
  exploration::AuthoringLoopResult handled;
  std::vector<inference::CompletedGoalDTO> completed;
  // The goal running now: its chosen name, the editor's own test, and the live view of the
  // copy the goal authors into.
  std::string name;
  model::TestPtr shown;
  base::Subscription live;
};

void AuthorTestsViewModel::startSession(std::vector<exploration::ExplorationGoal> goals, std::string prompt,
                                        agent_bridge::ExploreEditor& editor) {
  shouldDismissPopover.set(base::Uuid::random());
  goalOutcomes.set({{}, goalOutcomes.value().version + 1, {}});
  authoredTestIds.set({});
  sessionState->markStarted();
  isSessionActive.set(true);
  auto session = std::make_shared<Session>();
  session->goals = std::move(goals);
  session->prompt = std::move(prompt);
  session->editor = &editor;
  session->project = editor.currentProjectId();
  sessionTask_ = session->token;
  sessionState->stopHandler = [token = session->token]() mutable { token.cancel(); };

  // The engine reports its stack on its own thread; the editor gets it on the main executor.
  auto weak = weak_from_this();
  if (services_.linkExecutionStack) {
    services_.linkExecutionStack([main = services_.main, weak, &editor](const std::vector<model::TestPtr>& stack) {
      main->post([weak, stack, &editor]() mutable {
        if (weak.lock()) editor.setExecutingTestStack(std::move(stack));
      });
    });
  }
  services_.main->post([weak, session] {
    if (auto self = weak.lock()) self->nextGoal(session);
  });
}

void AuthorTestsViewModel::recordGoal(const std::shared_ptr<Session>& session, exploration::AuthoredGoal goal) {
  auto list = goalOutcomes.value();
  list.outcomes.push_back(goal.outcome);
  list.goalNames.push_back(goal.goal.name);
  ++list.version;
  goalOutcomes.set(std::move(list));
  session->handled.goals.push_back(std::move(goal));
}

void AuthorTestsViewModel::nextGoal(const std::shared_ptr<Session>& session) {
  auto& editor = *session->editor;
  while (session->next < session->goals.size()) {
    if (session->token.isCancelled() || sessionState->stopRequested()) break;
    const auto index = session->next++;
    const auto& goal = session->goals[index];
    session->name = exploration::uniqueTestName(goal.name, editor.testNames());
    if (!editor.addTest(session->name)) {
      recordGoal(session, {goal, nullptr, exploration::GoalPartial{nullptr, "No project is open to hold a test for '" + goal.name + "'.", 0}});
      continue;
    }
    session->shown = editor.firstTestNamed(session->name);
    if (!session->shown) {
      recordGoal(session, {goal, nullptr, exploration::GoalPartial{nullptr, "Could not locate the freshly-created test for '" + goal.name + "'.", 0}});
      continue;
    }
    auto ids = authoredTestIds.value();
    ids.push_back(session->shown->id());
    authoredTestIds.set(std::move(ids));
    services_.tracker->setActiveSession(session->shown->id(), sessionState);
    sessionState->currentGoalName.set(goal.name);
    // The engine works off the main executor, so it authors a copy of its own, which the
    // editor's test shows as it fills; the editor gets the copy whole once the goal ended.
    auto host = session->shown->copy();
    session->live = exploration::showWhileAuthoring(host, session->shown, services_.main);
    services_.worker->post([weak = weak_from_this(), session, host, goal, followUp = index > 0,
                            completed = session->completed, authoring = services_.authoring, main = services_.main,
                            state = sessionState, tracker = services_.tracker] {
      auto outcome = authoring->author(session->prompt, goal, host, state, completed, followUp);
      main->post([weak, session, host, outcome = std::move(outcome), state, tracker]() mutable {
        if (auto self = weak.lock()) return self->goalAuthored(session, host, std::move(outcome));
        // The window let go of the view model while the goal ran: the session still ends.
        session->live.cancel();
        state->markFinished();
        tracker->clearActiveSession();
      });
    });
    return;
  }
  windUp(session);
}

void AuthorTestsViewModel::goalAuthored(const std::shared_ptr<Session>& session, const model::TestPtr& test,
                                        exploration::ExplorationGoalOutcome outcome) {
  const auto& goal = session->goals[session->next - 1];
  // The engine names its host after the goal; the test keeps the name chosen for it, so a goal
  // named like an existing test does not give the editor two tests of one name.
  if (test->name() != session->name) test->setName(session->name);
  if (auto* failure = std::get_if<exploration::AuthoringActionableFailure>(&outcome)) {
    automation::TestExecution::removeRuntimeScaffold(*test);
    session->live.cancel();
    actionableFailure.set(*failure);
    recordGoal(session, {goal, test, outcome});
    services_.tracker->activeAuthoringTestId.set(std::nullopt);
    // A goal that failed keeps what it authored before, as its column showed it; the finish
    // then keeps the test when that holds functional steps.
    if (!test->toolboxItems().empty()) {
      try {
        storeInSessionProject(*session->editor, session->project, test);
      } catch (const std::exception& error) {
        base::log(base::LogLevel::error, base::LogTag::SelfAuthor, "AuthorTests", std::string("Could not save an authored test: ") + error.what());
      }
    }
    return windUp(session);
  }
  auto request = exploration::committedStepsToDistill(*test, true);
  if (request.sent.size() < 2) return goalDistilled(session, test, outcome);
  services_.worker->post([weak = weak_from_this(), session, test, outcome, goal, request = std::move(request),
                          reached = std::holds_alternative<exploration::GoalComplete>(outcome),
                          platform = services_.currentPlatform(), planner = services_.planner, main = services_.main,
                          state = sessionState, tracker = services_.tracker] {
    std::optional<inference::DistillAuthoredTestResponse> answer;
    try {
      answer = planner->distill(goal, platform, reached, request.sent);
    } catch (const std::exception&) {
      // The test keeps all its steps.
    }
    main->post([weak, session, test, outcome, answer = std::move(answer), positions = request.positions, state, tracker] {
      auto self = weak.lock();
      if (!self) {
        session->live.cancel();
        state->markFinished();
        tracker->clearActiveSession();
        return;
      }
      if (answer) exploration::applyDistillation(*test, *answer, positions);
      self->goalDistilled(session, test, outcome);
    });
  });
}

void AuthorTestsViewModel::goalDistilled(const std::shared_ptr<Session>& session, const model::TestPtr& test,
                                         const exploration::ExplorationGoalOutcome& outcome) {
  const auto& goal = session->goals[session->next - 1];
  automation::TestExecution::removeRuntimeScaffold(*test);
  session->live.cancel();
  recordGoal(session, {goal, test, outcome});
  services_.tracker->activeAuthoringTestId.set(std::nullopt);
  try {
    storeInSessionProject(*session->editor, session->project, test);
  } catch (const std::exception& error) {
    // A failed save ends the session with what was authored so far.
    base::log(base::LogLevel::error, base::LogTag::SelfAuthor, "AuthorTests", std::string("Could not save an authored test: ") + error.what());
    return windUp(session);
  }
  session->completed.push_back(exploration::authoringOutcomeStatus(outcome, goal, test.get()));
  nextGoal(session);
}

void AuthorTestsViewModel::windUp(const std::shared_ptr<Session>& session) {
  auto& editor = *session->editor;
  std::vector<base::Uuid> ids;
  for (const auto& goal : session->handled.goals)
    if (goal.test) ids.push_back(goal.test->id());
  // The finish runs in a task of its own and holds the view model until it ran.
  auto finish = [self = shared_from_this(), session] {
    self->finishSession(*session->editor, session->handled, session->project);
  };
  if (ids.size() < 2 || !services_.extractSessionTemplates || !session->project ||
      editor.currentProjectId() != session->project)
    return services_.main->post(std::move(finish));
  const auto current = editor.tests();
  std::vector<model::TestPtr> authored;
  for (const auto& id : ids)
    if (auto test = testWithId(current, id)) authored.push_back(test);
  services_.worker->post([extract = services_.extractSessionTemplates, authored = std::move(authored),
                          platform = services_.currentPlatform(), main = services_.main, finish = std::move(finish)] {
    try {
      extract(authored, platform);
    } catch (const std::exception& error) {
      base::log(base::LogLevel::error, base::LogTag::SelfAuthor, "AuthorTests", std::string("Session template extraction failed: ") + error.what());
    }
    main->post(finish);
  });
}

void AuthorTestsViewModel::finishSession(agent_bridge::ExploreEditor& editor, const exploration::AuthoringLoopResult& loop,
                                         const std::optional<base::Uuid>& project) {
  std::vector<base::Uuid> ids;
  for (const auto& goal : loop.goals)
    if (goal.test) ids.push_back(goal.test->id());
  if (services_.linkExecutionStack) services_.linkExecutionStack({});
  editor.setExecutingTestStack({});
  // What the engine left of its scaffold leaves the session's tests, and each kept test is saved
  // as it now stands, so the file holds what its column shows. Only while the session's project
  // is still open.
  const bool sameProject = project && editor.currentProjectId() == project;
  std::vector<base::Uuid> kept;
  for (const auto& id : ids) {
    const auto tests = editor.tests();
    auto test = testWithId(tests, id);
    if (!test) continue;
    automation::TestExecution::removeRuntimeScaffold(*test);
    if (exploration::lacksFunctionalSteps(*test)) {
      editor.deleteTest(test);
      continue;
    }
    kept.push_back(id);
    if (!sameProject) continue;
    const auto position = static_cast<std::size_t>(std::find(tests.begin(), tests.end(), test) - tests.begin());
    try {
      editor.saveTest(test, position);
    } catch (const std::exception&) {
      // The test stays as its column shows it; the next save of it writes it.
    }
  }
  authoredTestIds.set(std::move(kept));
  sessionState->markFinished();
  services_.tracker->activeAuthoringTestId.set(std::nullopt);
  services_.tracker->activeSessionState.set(nullptr);
  isSessionActive.set(false);
  sessionTask_.reset();
  sessionCompletionMarker.set(base::Uuid::random());
}

}  // namespace quarnel::ui::authoring
