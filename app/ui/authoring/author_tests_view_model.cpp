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
                                              std::function<bool()> isTestRunning, std::function<bool()> hasDevice) {
  AuthorTestsServices services;
  services.main = main;
  services.worker = worker;
  services.tracker = &road.tracker;
  services.planner = &road.planner;
  services.authoring = &road.authoring;
  services.workerEditor = &road.workerEditor;
  services.hasCommandCenter = hasDevice ? std::move(hasDevice) : [] { return true; };
  services.currentPlatform = std::move(currentPlatform);
  services.isTestRunning = std::move(isTestRunning);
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
  if (!services.workerEditor) throw Error("AuthorTestsViewModel needs the editor");
  if (!services.currentPlatform) throw Error("AuthorTestsViewModel needs the current platform");
  if (!services.isTestRunning) throw Error("AuthorTestsViewModel needs to know whether a test runs");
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
  if (services_.isTestRunning()) {
    startupError.set(std::string(kTestRunning));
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

void AuthorTestsViewModel::startSession(std::vector<exploration::ExplorationGoal> goals, std::string prompt,
                                        agent_bridge::ExploreEditor& editor) {
  shouldDismissPopover.set(base::Uuid::random());
  goalOutcomes.set({{}, goalOutcomes.value().version + 1, {}});
  authoredTestIds.set({});
  sessionState->markStarted();
  isSessionActive.set(true);
  base::CancellationToken token;
  sessionTask_ = token;
  auto weak = weak_from_this();
  sessionState->stopHandler = [token]() mutable { token.cancel(); };

  // The engine reports its stack on its own thread; the editor gets it on the main executor.
  if (services_.linkExecutionStack) {
    services_.linkExecutionStack([main = services_.main, weak, &editor](const std::vector<model::TestPtr>& stack) {
      main->post([weak, stack, &editor]() mutable {
        if (weak.lock()) editor.setExecutingTestStack(std::move(stack));
      });
    });
  }

  // The body holds the view model weakly: a window that lets go of it cancels the session.
  services_.worker->post([weak, token, services = services_, session = sessionState, goals = std::move(goals),
                          prompt = std::move(prompt), &editor, project = editor.currentProjectId()] {
    if (weak.expired()) return;
    const auto platform = services.currentPlatform();
    exploration::AuthoringGoalHooks hooks;
    hooks.main = services.main;
    hooks.stopBefore = [token](std::size_t) { return token.isCancelled(); };
    // The goal authors a copy of its own here, which the editor's test shows while the goal runs
    // (the loop sets its steps there on the main loop); the editor gets it whole once the goal ended.
    // Each goal's test and outcome are published as the goal gets them, so the editor can tell
    // the session's tests and a failure the tester must fix while the session still winds up.
    hooks.host = [weak, main = services.main](const model::TestPtr& created, std::size_t) {
      main->post([weak, id = created->id()] {
        if (auto self = weak.lock()) {
          auto ids = self->authoredTestIds.value();
          ids.push_back(id);
          self->authoredTestIds.set(std::move(ids));
        }
      });
      return created->copy();
    };
    hooks.author = [&, session, weak](const exploration::ExplorationGoal& goal, const model::TestPtr& host,
                                      const std::vector<inference::CompletedGoalDTO>& completed, bool followUp) {
      auto outcome = services.authoring->author(prompt, goal, host, session, completed, followUp);
      services.main->post([weak, outcome, name = goal.name] {
        if (auto self = weak.lock()) self->goalEnded(outcome, name);
      });
      return outcome;
    };
    hooks.distill = [&](const exploration::ExplorationGoal& goal, bool reached, const std::vector<inference::DistillStepDTO>& steps) {
      return services.planner->distill(goal, platform, reached, steps);
    };
    hooks.distillTitlesForEmptyPrompts = true;
    hooks.finished = [&](const exploration::AuthoredGoal& done) {
      storeInSessionProject(*services.workerEditor, project, done.test);
    };
    exploration::AuthoringLoopResult loop;
    try {
      loop = exploration::runAuthoringGoals(goals, *services.workerEditor, *services.tracker, session, hooks);
      // A goal that failed keeps what it authored before, as its column showed it; the finish
      // then keeps the test when that holds functional steps.
      const exploration::AuthoredGoal* last = loop.goals.empty() ? nullptr : &loop.goals.back();
      if (last && std::holds_alternative<exploration::AuthoringActionableFailure>(last->outcome) && last->test &&
          !last->test->toolboxItems().empty())
        storeInSessionProject(*services.workerEditor, project, last->test);
    } catch (const std::exception& error) {
      // A failed save or a vanished editor ends the session with what was authored so far.
      loop.goals.push_back({goals.front(), nullptr, exploration::GoalPartial{nullptr, error.what(), 0}});
    }
    std::vector<base::Uuid> ids;
    for (const auto& goal : loop.goals)
      if (goal.test) ids.push_back(goal.test->id());
    if (ids.size() >= 2 && services.extractSessionTemplates && project &&
        services.workerEditor->currentProjectId() == project) {
      auto current = services.workerEditor->tests();
      std::vector<model::TestPtr> authored;
      for (const auto& id : ids)
        if (auto test = testWithId(current, id)) authored.push_back(test);
      services.extractSessionTemplates(authored, services.currentPlatform());
    }
    // The finish holds the view model until it ran, even when the window let go of it meanwhile.
    auto self = weak.lock();
    if (!self) {
      session->markFinished();
      services.main->post([tracker = services.tracker] { tracker->clearActiveSession(); });
      return;
    }
    services.main->post([self, loop = std::move(loop), &editor, project] { self->finishSession(editor, loop, project); });
  });
}

void AuthorTestsViewModel::goalEnded(const exploration::ExplorationGoalOutcome& outcome, const std::string& goalName) {
  auto list = goalOutcomes.value();
  list.outcomes.push_back(outcome);
  list.goalNames.push_back(goalName);
  ++list.version;
  goalOutcomes.set(std::move(list));
  if (auto* failure = std::get_if<exploration::AuthoringActionableFailure>(&outcome)) actionableFailure.set(*failure);
}

void AuthorTestsViewModel::finishSession(agent_bridge::ExploreEditor& editor, const exploration::AuthoringLoopResult& loop,
                                         const std::optional<base::Uuid>& project) {
  std::vector<exploration::ExplorationGoalOutcome> outcomes;
  std::vector<std::string> names;
  std::vector<base::Uuid> ids;
  for (const auto& goal : loop.goals) {
    outcomes.push_back(goal.outcome);
    names.push_back(goal.goal.name);
    if (goal.test) ids.push_back(goal.test->id());
  }
  goalOutcomes.set({std::move(outcomes), goalOutcomes.value().version + 1, std::move(names)});
  if (services_.linkExecutionStack) services_.linkExecutionStack({});
  editor.setExecutingTestStack({});
  // What the engine left of its own working (a thinking tile of a round that was stopped, a
  // scaffold step) leaves the session's tests, and each kept test is saved as it now stands, so
  // the file holds what its column shows. Only while the session's project is still open.
  const bool sameProject = project && editor.currentProjectId() == project;
  std::vector<base::Uuid> kept;
  for (const auto& id : ids) {
    const auto tests = editor.tests();
    auto test = testWithId(tests, id);
    if (!test) continue;
    if (sameProject) {
      auto steps = test->toolboxItems();
      const auto removed = std::erase_if(steps, [](const model::ToolboxItemPtr& step) {
        return step && step->interaction() &&
               step->interaction()->kind() == model::InteractionKind::explorationReasoning;
      });
      if (removed > 0) test->setToolboxItems(std::move(steps));
    }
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
