#include "app/exploration/authoring_goal_loop.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "app/automation/run/test_execution.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/distillation.hpp"
#include "app/exploration/planner_context.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/observable.hpp"

namespace quarnel::exploration {
namespace {

void onMain(base::Executor* main, std::function<void()> task) {
  if (main) return main->post(std::move(task));
  task();
}

void clearActiveTest(base::Executor* main, AuthoringSessionTracker& tracker) {
  onMain(main, [&tracker] { tracker.activeAuthoringTestId.set(std::nullopt); });
}

ExplorationGoalOutcome withoutTest(std::string reason) { return GoalPartial{nullptr, std::move(reason), 0}; }

// The steps of the test a goal authors, as the editor's test shows them: copies taken on the
// thread that changed them, so the main loop never reads objects the engine is changing.
model::ToolboxItems snapshotOf(const model::Test& authored) {
  model::ToolboxItems steps;
  steps.reserve(authored.toolboxItems().size());
  for (const auto& step : authored.toolboxItems()) {
    auto copy = step->copy();
    copy->isRuntimeScaffold = step->isRuntimeScaffold;
    steps.push_back(std::move(copy));
  }
  return steps;
}

}  // namespace

// While a goal authors a copy of its own, the editor's test fills as the copy does: each change
// of the copy (its steps, or a step's content in place) sets a snapshot of its steps on the
// editor's test where the editor lives. The editor receives the copy itself once the goal ends.
base::Subscription showWhileAuthoring(const model::TestPtr& authored, const model::TestPtr& shown, base::Executor* main) {
  auto show = [main, from = std::weak_ptr<model::Test>(authored), to = std::weak_ptr<model::Test>(shown)] {
    auto source = from.lock();
    if (!source) return;
    onMain(main, [to, steps = snapshotOf(*source)]() mutable {
      if (auto test = to.lock()) test->setToolboxItems(std::move(steps));
    });
  };
  if (!authored->toolboxItems().empty()) show();
  return authored->subscribeToChanges(std::move(show));
}

std::vector<std::string> AuthoringEditor::testNames() const {
  std::vector<std::string> names;
  for (const auto& test : tests()) names.push_back(test->name());
  return names;
}

model::TestPtr AuthoringEditor::firstTestNamed(const std::string& name) const {
  for (const auto& test : tests())
    if (test->name() == name) return test;
  return nullptr;
}

std::string uniqueTestName(const std::string& base, const std::vector<model::TestPtr>& tests) {
  std::vector<std::string> names;
  for (const auto& test : tests) names.push_back(test->name());
  return uniqueTestName(base, names);
}

std::string uniqueTestName(const std::string& base, const std::vector<std::string>& taken) {
  const std::set<std::string> names(taken.begin(), taken.end());
  if (!names.count(base)) return base;
  for (int n = 2;; ++n) {
    auto candidate = base + " (" + std::to_string(n) + ")";
    if (!names.count(candidate)) return candidate;
  }
}

DistillRequestSteps committedStepsToDistill(const model::Test& test, bool titleForEmptyPrompt) {
  DistillRequestSteps request;
  const auto& steps = test.toolboxItems();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = *steps[i];
    if (step.isRuntimeScaffold || isReasoningTile(step) || opensOrClosesApp(step) || !step.interaction()) continue;
    const auto& interaction = *step.interaction();
    const bool byTitle = titleForEmptyPrompt && interaction.prompt().empty();
    request.sent.push_back({static_cast<std::int64_t>(i), interaction.interactionType(),
                            byTitle ? interaction.title() : interaction.prompt()});
    request.positions.push_back(static_cast<std::int64_t>(i));
  }
  return request;
}

void applyDistillation(model::Test& test, const inference::DistillAuthoredTestResponse& answer,
                       const std::vector<std::int64_t>& positions) {
  auto applied = DistillationApplier::apply(answer.keepIndices, answer.dropReasons, answer.rewrites, test, positions);
  for (const auto& line : applied.rewriteLines) base::log(base::LogLevel::debug, base::LogTag::API, "AuthoringGoalLoop", "Distilled " + line);
  for (const auto& line : applied.dropLines) base::log(base::LogLevel::debug, base::LogTag::API, "AuthoringGoalLoop", "Dropped " + line);
}

void distillGoalTest(model::Test& test, bool goalReached,
                     const std::function<std::optional<inference::DistillAuthoredTestResponse>(
                         bool goalReached, const std::vector<inference::DistillStepDTO>& steps)>& ask,
                     bool titleForEmptyPrompt) {
  auto request = committedStepsToDistill(test, titleForEmptyPrompt);
  if (request.sent.size() < 2) return;
  auto answer = ask(goalReached, request.sent);
  if (!answer) return;
  applyDistillation(test, *answer, request.positions);
}

AuthoringLoopResult runAuthoringGoals(const std::vector<ExplorationGoal>& goals, AuthoringEditor& editor,
                                      AuthoringSessionTracker& tracker,
                                      const std::shared_ptr<AuthoringSessionState>& session,
                                      const AuthoringGoalHooks& hooks) {
  AuthoringLoopResult result;
  std::vector<inference::CompletedGoalDTO> completed;
  for (std::size_t i = 0; i < goals.size(); ++i) {
    if (session->stopRequested() || (hooks.stopBefore && hooks.stopBefore(i))) break;
    const auto& goal = goals[i];
    session->showGoal(goal.name);
    const auto name = uniqueTestName(goal.name, editor.testNames());
    if (!editor.addTest(name)) {
      result.goals.push_back({goal, nullptr, withoutTest("No project is open to hold a test for '" + goal.name + "'.")});
      continue;
    }
    auto found = editor.firstTestNamed(name);
    if (!found) {
      result.goals.push_back({goal, nullptr, withoutTest("Could not locate the freshly-created test for '" + goal.name + "'.")});
      continue;
    }
    auto test = hooks.host ? hooks.host(found, i) : found;
    if (!test) {
      result.endedByHost = true;
      break;
    }
    onMain(hooks.main, [&tracker, testId = test->id(), session] { tracker.setActiveSession(testId, session); });
    base::Subscription live;
    if (test != found) live = showWhileAuthoring(test, found, hooks.main);
    auto outcome = hooks.author(goal, test, completed, i > 0);
    // The engine names its host after the goal; the test keeps the name chosen above, so a goal
    // named like an existing test does not give the editor two tests of one name.
    if (test->name() != name) test->setName(name);
    if (std::holds_alternative<AuthoringActionableFailure>(outcome)) {
      automation::TestExecution::removeRuntimeScaffold(*test);
      live.cancel();
      result.goals.push_back({goal, test, std::move(outcome)});
      clearActiveTest(hooks.main, tracker);
      break;
    }
    if (hooks.distill) {
      distillGoalTest(*test, std::holds_alternative<GoalComplete>(outcome),
                      [&](bool reached, const std::vector<inference::DistillStepDTO>& steps) {
                        return hooks.distill(goal, reached, steps);
                      },
                      hooks.distillTitlesForEmptyPrompts);
    }
    automation::TestExecution::removeRuntimeScaffold(*test);
    live.cancel();
    result.goals.push_back({goal, test, outcome});
    // Read before the hand-over: once `finished` has saved it, the test is the editor's and the
    // window may be editing it.
    auto status = authoringOutcomeStatus(outcome, goal, test.get());
    if (hooks.finished) hooks.finished(result.goals.back());
    clearActiveTest(hooks.main, tracker);
    completed.push_back(std::move(status));
  }
  return result;
}

}  // namespace quarnel::exploration
