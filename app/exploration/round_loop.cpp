// The rounds of one goal: read the screen, ask the planner for one action, turn it into a step
// of the host test and run it, ask the evaluator whether it moved the app toward the goal, and
// let the verdict keep, park, correct or remove the step, until one of the goal's ends.
#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/exploration/action_resolver.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_platform.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

// Missing text and text of nothing but whitespace are treated alike, so a planner field filled
// with spaces does not trigger a branch.
bool isBlank(const std::optional<std::string>& text) { return !text || base::trimmed(*text).empty(); }

// An exception pointer gives up its message only by being thrown again. The pointer must not be
// null; the caller tests it first.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The evaluator reports 0 to 100; anything else is written as its clamped whole part.
std::string wholePercent(double percent) {
  // Casting a double that does not fit into the integer is undefined, so the value is bounded to a
  // range that fits and NaN or an infinity becomes 0. The fraction is cut, not rounded: 94.9 gives
  // "94".
  const double bounded = std::isfinite(percent) ? std::clamp(percent, -1e15, 1e15) : 0;
  return std::to_string(static_cast<std::int64_t>(std::trunc(bounded)));
}

const ExplorationActionResolver& templateFreeResolver() {
  // Built on first use and kept until the program ends, so the runner can hold a plain pointer to
  // it.
  static const ExplorationActionResolver resolver;
  return resolver;
}

// --- The steps of one round ----------------------------------------------------------------

using Runner = ExplorationRoundRunner;

// An empty result means that no screenshot came. When a parked step is settled, that counts as an
// unchanged screen and the step is removed.
std::optional<std::string> keyOfFreshScreen(Runner& runner, const base::CancellationToken& token) {
  auto image = runner.captureScreenshot(token);
  if (!image) return std::nullopt;
  return Runner::screenHash(*image);
}

// Asks the service about a screen; the request's parameters name the screen's upload once the
// client has made it.
template <typename Params, typename Screen>
auto askAboutScreen(Runner& runner, inference::PromptType prompt, const Params& params, const Screen& screen,
                    const base::CancellationToken& token) {
  // Thrown rather than returned, so that for the planner a missing client takes the same path as a
  // failed request.
  if (!runner.inferenceClient) throw Error("No inference client");
  // Works on a copy, so a further call with another key starts from the same parameters. The
  // parameters themselves are held by reference, so the builder must not be used after this call
  // has returned.
  auto builder = [&params](const std::string& key) {
    auto copy = params;
    copy.imageS3Key = key;
    return Runner::encodeParams(copy);
  };
  return runner.inferenceClient->performPlannerPrompt(prompt, inference::inferencePlatformOf(runner.platform), builder,
                                                      screen, token);
}

// The host test is not owned here; once it is gone there is nothing to remove.
void removeFromHostTest(Runner& runner, const model::ToolboxItemPtr& tile) {
  if (auto test = runner.hostTest.lock()) Runner::removeTile(test.get(), tile);
}

// The state of one goal run starts empty.
void startGoalRun(Runner& runner) {
  // The fields cleared here feed the warnings, the planner's history and the reported percentage,
  // so leftovers of an earlier goal would be told as facts about this one.
  runner.availableActions = ExplorationActionResolver::availableActions(runner.platform);
  runner.actionHistory.clear();
  runner.pendingNoProgress.reset();
  runner.hasCommittedStep = false;
  runner.screenVisitCounts.clear();
  runner.previousScreenKey.reset();
  runner.roundIndex = 0;
  runner.lastCompletionPercent = 0;
  runner.noProgressStreak = 0;
}

// The parked step has to be settled before the outcome is built: a changed screen commits it and
// sets hasCommittedStep, which decides whether the last percentage or 0 is reported. The extra
// screenshot is taken only when a step is waiting.
ExplorationGoalOutcome stoppedEnd(Runner& runner, const base::CancellationToken& token) {
  if (runner.pendingNoProgress) runner.resolvePendingNoProgress(keyOfFreshScreen(runner, token));
  return GoalPartial{nullptr,
                     "Exploration stopped. The evaluator's last assessment of the committed steps was " +
                         wholePercent(runner.lastCompletionPercent) +
                         "% — review the kept test before assuming work is missing.",
                     runner.hasCommittedStep ? runner.lastCompletionPercent : 0};
}

// The planner's answer for the screen, or the goal's end when it could not be asked (the
// thinking tile then leaves the host test).
std::variant<inference::ExplorationPlannerResponse, ExplorationGoalOutcome> askPlanner(
    Runner& runner, const vision::Image& before, const std::optional<std::string>& warning,
    const model::ToolboxItemPtr& tile, const base::CancellationToken& token) {
  runner.setActivity("Asking the planner what to do next…");
  try {
    auto result = askAboutScreen(runner, inference::PromptType::explorationPlanner, runner.plannerParams(warning), before, token);
    // Reading the answer happens inside the try, so a reply that cannot be read ends the goal in
    // the same way as a request that failed.
    return inference::ExplorationPlannerResponse::fromJson(result.toJson());
  } catch (const std::exception& failure) {
    // The thinking tile is a placeholder for a step that will not come, so it leaves before any of
    // the three ends is returned.
    removeFromHostTest(runner, tile);
    // Cancellation is tested first because a cancelled token can surface as some other failure,
    // which would then be reported as an unavailable planner.
    if (isCancellationFailure(failure) || token.isCancelled()) return GoalPartial{nullptr, "Session cancelled.", 0};
    if (auto actionable = actionableFailureOf(failure)) return *actionable;
    return GoalPartial{nullptr, std::string("Planner unavailable: ") + failure.what(), 0};
  }
}

// The goal's end when the plan gives up, closes on an outside blocker or names no action.
std::optional<ExplorationGoalOutcome> planEnd(Runner& runner, const inference::ExplorationPlannerResponse& plan,
                                              const model::ToolboxItemPtr& tile, const vision::Image& before,
                                              const base::CancellationToken& token) {
  // The order sets the precedence: giving up goes before a closing assertion, and both go before
  // the next action. A branch with blank text counts as not taken, so a plan with an empty reason
  // but a valid action goes on as normal.
  if (plan.abandonGoal && !isBlank(plan.abandonGoal->whyUnreachable)) {
    removeFromHostTest(runner, tile);
    return GoalPartial{nullptr, plan.abandonGoal->whyUnreachable, plan.abandonGoal->partialCompletionPercent};
  }
  // Both texts are needed, one to build the closing step and one to tell why the goal ends there.
  // The tile stays in the test, since it becomes that step.
  if (plan.terminalAssertion && !isBlank(plan.terminalAssertion->assertText) &&
      !isBlank(plan.terminalAssertion->whyExternalBlocker)) {
    return runner.closeWithTerminalAssertion(plan.terminalAssertion->assertText,
                                             plan.terminalAssertion->whyExternalBlocker, tile, runner.roundIndex,
                                             before, token);
  }
  // Passing this check is what lets the round, and noteRefusedAction with it, dereference
  // nextAction freely.
  if (!plan.nextAction) {
    removeFromHostTest(runner, tile);
    return GoalPartial{nullptr, "Planner returned no actionable branch.", 0};
  }
  return std::nullopt;
}

// An action the resolver refused is no progress on this screen: the world map and the history
// the planner sees say so, and the round's tile goes.
void noteRefusedAction(Runner& runner, const model::ToolboxItemPtr& tile, const std::string& beforeKey,
                       const inference::ExplorationPlannerResponse& plan, const ExplorationActionResolverError& refusal) {
  const auto& action = *plan.nextAction;
  removeFromHostTest(runner, tile);
  const std::string printed = refusal.printed();
  // The map's entry is filed under the screen the action was planned for, so the refusal is known
  // when that screen comes up again. Without a store the history below still gets its entry.
  if (auto store = runner.synopsisStore.lock())
    store->recordObservation(beforeKey, std::nullopt, std::nullopt,
                             ObservedActionRecord{action.actionName, printed, "no-progress", printed, std::nullopt,
                                                  referenceSeconds(runner.runClock().now())},
                             std::nullopt);
  // The verdict "no-progress" also makes noGoActions pick this entry up, so the next planner
  // request names the action as a dead end.
  runner.actionHistory.push_back(
      {action.actionName, plan.expectedOutcome.value_or(""), "resolver error: " + printed, "no-progress"});
}

// The evaluator's judgement of the executed step on the screens before and after it, with what
// the verdict needs; the goal's end when no screen or no judgement could be had.
std::variant<Runner::EvaluatedRound, ExplorationGoalOutcome> evaluateRound(
    Runner& runner, const inference::ExplorationPlannerResponse& plan, const model::ToolboxItemPtr& tile,
    const std::optional<std::string>& executionError, const vision::Image& before, const std::string& beforeKey,
    const base::CancellationToken& token) {
  runner.setActivity("Evaluating progress…");
  // Taken after the step has run and before anything is evaluated; without it there is nothing to
  // compare, so the goal ends here.
  auto after = runner.captureScreenshot(token);
  if (!after) return GoalPartial{nullptr, "Post-action screenshot failed.", 0};
  auto evaluatingTile = Runner::insertEvaluatingTile();
  // The tile is inserted into a copy of the step list, which is then set back as a whole. If the
  // host test is gone, the evaluation goes on without showing the tile.
  if (auto test = runner.hostTest.lock()) {
    auto steps = test->toolboxItems();
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(explorationInsertionIndex(*test)), evaluatingTile);
    test->setToolboxItems(std::move(steps));
  }
  // A request carries the key of one upload, so both screens travel in a single image.
  const vision::Image composite = Runner::beforeAfterImage(before, *after);
  const std::string description = Runner::describeStep(*tile);
  const auto params = runner.evaluatorParams(description, plan, executionError);
  // Safe to call repeatedly in the sense that it changes neither the parameters nor the image: a
  // retry asks the same question again. Reading the reply is part of the attempt, so an unreadable
  // one fails it too.
  auto attempt = [&]() -> inference::ProgressEvaluationResponse {
    auto result = askAboutScreen(runner, inference::PromptType::progressEvaluation, params, composite, token);
    return inference::ProgressEvaluationResponse::fromJson(result.toJson());
  };
  auto evaluated = runner.evaluateWithRetries(attempt, evaluatingTile, token);
  if (auto* end = std::get_if<ExplorationGoalOutcome>(&evaluated)) return std::move(*end);
  // The fields are filled by position. The two screens have the same type, so swapping them would
  // compile and silently reverse before and after. The earlier screen and its key go along because
  // parking a step needs both.
  return Runner::EvaluatedRound{std::get<inference::ProgressEvaluationResponse>(std::move(evaluated)),
                                tile,
                                executionError,
                                *plan.nextAction,
                                plan.expectedOutcome,
                                plan.observation,
                                description,
                                before,
                                beforeKey,
                                *after,
                                evaluatingTile};
}

}  // namespace


// Does nothing once the session state is gone; the runner goes on without a display.
void ExplorationRoundRunner::setActivity(const std::string& label) const {
  if (auto state = sessionState.lock()) state->showActivity(label);
}

inference::ExplorationPlannerParams ExplorationRoundRunner::plannerParams(const std::optional<std::string>& synopsisExcerpt) const {
  inference::ExplorationPlannerParams params;
  params.originalUserPrompt = originalUserPrompt;
  params.suiteContext = suiteContext;
  params.goalStatement = goal.statement;
  auto test = hostTest.lock();
  auto committed = test ? committedSteps(*test) : std::vector<inference::AuthoredStepDTO>{};
  // The count is taken here because the list is moved into the request further down and must not
  // be read after that.
  params.goalDetailedDescription = goalPrompt(static_cast<std::int64_t>(committed.size()));
  params.platform = std::string(core::storedString(platform));
  params.bundleId = bundleId;
  params.availableActions = availableActions;
  params.synopsisExcerpt = synopsisExcerpt;
  params.stepsCommittedSoFar = std::move(committed);
  if (!actionHistory.empty()) {
    // Sends the newest kHistorySent entries, or all of them when there are fewer. The size is
    // compared first, since stepping back past the beginning would be undefined.
    const auto first = actionHistory.size() > kHistorySent ? actionHistory.end() - kHistorySent : actionHistory.begin();
    params.actionHistory = std::vector<inference::LastActionOutcomeDTO>(first, actionHistory.end());
  }
  if (!completedGoalsThisSession.empty()) params.completedGoalsThisSession = completedGoalsThisSession;
  // Built from the whole history, not the shortened one, so a dead end can still be named after it
  // has dropped out of the entries sent.
  params.noGoActions = noGoActions(actionHistory);
  params.existingTests = existingTests;
  params.availableUDIs = availableUDIs;
  // A placeholder; askAboutScreen writes the real key into its copy once the upload has one.
  params.imageS3Key = "";
  return params;
}

inference::ProgressEvaluationParams ExplorationRoundRunner::evaluatorParams(
    const std::string& actionDescription, const inference::ExplorationPlannerResponse& plan,
    const std::optional<std::string>& executionError) const {
  inference::ProgressEvaluationParams params;
  params.goalStatement = goal.statement;
  params.platform = std::string(core::storedString(platform));
  params.actionDescription = actionDescription;
  params.expectedOutcome = plan.expectedOutcome.value_or("");
  auto test = hostTest.lock();
  auto committed = test ? committedSteps(*test) : std::vector<inference::AuthoredStepDTO>{};
  // Counted before the list is moved away, because the waypoint lookups below still need the
  // number.
  const auto count = static_cast<std::int64_t>(committed.size());
  params.stepsCommittedSoFar = std::move(committed);
  params.targetArtifact = goal.targetArtifact;
  // Without a goal plan the waypoint fields keep their defaults. With one, the number of committed
  // steps determines which waypoint is current and which remain.
  if (goalPlan) {
    if (auto current = goalPlan->currentWaypoint(count)) params.currentWaypoint = current->description;
    params.remainingWaypoints = goalPlan->remainingWaypointDescriptions(count);
    params.targetExercisedSoFar = goalPlan->hasExercisedTarget();
  }
  params.imageS3Key = "";
  // The failed action's name and parameters are sent only along with an error, giving the
  // evaluator what it needs to propose a correction.
  if (executionError && plan.nextAction) {
    params.executionError = *executionError;
    params.originalActionParams = plan.nextAction->params;
    params.actionName = plan.nextAction->actionName;
  }
  return params;
}

// Every way out of the loop is a returned outcome. Within a round the same tile goes from
// placeholder to executed step, and the helpers either return the goal's end or what the next
// stage needs.
ExplorationGoalOutcome ExplorationRoundRunner::run(const base::CancellationToken& token) {
  // The lock is a check and not a hold: the host test may still disappear during the run, which is
  // why later uses lock it again.
  if (!hostTest.lock() || !stepExecutor || !captureScreenshot)
    return GoalBudgetExhausted{"Coordinator dependencies deallocated before exploration started."};
  // Corrections of the evaluator resolve through the same resolver as the planner's actions.
  if (!resolver) resolver = &templateFreeResolver();
  const ExplorationActionResolver& actions = *resolver;
  startGoalRun(*this);
  const auto nextRoundOrBudgetEnd = [&]() -> std::optional<ExplorationGoalOutcome> {
    // With a budget of 3 the rounds 0, 1 and 2 are played, and after round 2 the test 2 + 1 >= 3
    // ends the goal. The test comes after a round, so even a budget of 0 allows one. A parked step
    // would have no next round to settle it, hence the fresh screenshot.
    if (roundIndex + 1 >= maxStepBudget)
      return stepBudgetEnd(pendingNoProgress ? keyOfFreshScreen(*this, token) : std::nullopt);
    ++roundIndex;
    return std::nullopt;
  };

  for (;;) {
    // True means that the run is to stop, not merely that it was paused.
    if (waitWhilePaused(token)) return stoppedEnd(*this, token);

    // Read the screen.
    setActivity("Reading the screen…");
    auto before = captureScreenshot(token);
    // A parked step still needs a decision, so one more capture is tried for it; if that fails
    // too, the step is judged without a screen.
    if (!before) return screenshotFailedEnd(pendingNoProgress ? keyOfFreshScreen(*this, token) : std::nullopt);
    const std::string beforeKey = screenHash(*before);
    const std::int64_t revisits = recordVisit(beforeKey);
    // Settling comes before the warning and the planner request because it changes what both are
    // made of: it writes the verdict to the map and keeps or removes a step of the host test.
    resolvePendingNoProgress(beforeKey);
    const auto warning = revisitWarning(beforeKey, noProgressStreak, revisits);
    ensureGoalPlan(*before, warning, token);

    // Plan.
    auto tile = insertThinkingTile();
    // The tile is in the host test before the planner is asked, so from here on an end without a
    // step has to take it out again.
    insertAtExplorationIndex(tile);
    auto answer = askPlanner(*this, *before, warning, tile, token);
    if (auto* end = std::get_if<ExplorationGoalOutcome>(&answer)) return std::move(*end);
    const auto plan = std::get<inference::ExplorationPlannerResponse>(std::move(answer));
    revealReasoning(tile, plan.observation, plan.goalProgress);
    if (auto end = planEnd(*this, plan, tile, *before, token)) return std::move(*end);

    // Act.
    const auto& action = *plan.nextAction;
    model::ToolboxItemPtr resolved;
    try {
      // Only a refusal by the resolver is handled here; other exceptions leave the run.
      resolved = actions.resolve(action, existingTests, availableUDIs, platform);
    } catch (const ExplorationActionResolverError& refusal) {
      noteRefusedAction(*this, tile, beforeKey, plan, refusal);
      // A refused action uses up a round like an executed one, so a planner that keeps naming
      // impossible actions still reaches the budget's end.
      if (auto end = nextRoundOrBudgetEnd()) return std::move(*end);
      continue;
    }
    // The placeholder becomes the real step in place, keeping its id and its position in the host
    // test.
    morphTile(tile, *resolved);
    setActivity("Executing " + action.actionName + "…");
    // A failing step is returned as an exception pointer and does not end the round: the evaluator
    // gets the error text and judges the screens all the same.
    const std::exception_ptr failure = executeStep(tile, roundIndex, token);
    std::optional<std::string> executionError;
    if (failure) executionError = describe(failure);
    // A pause made while the step ran holds the round here, before the evaluator is asked.
    if (waitWhilePaused(token)) return stoppedEnd(*this, token);

    // Evaluate, and let the verdict decide.
    auto evaluated = evaluateRound(*this, plan, tile, executionError, *before, beforeKey, token);
    if (auto* end = std::get_if<ExplorationGoalOutcome>(&evaluated)) return std::move(*end);
    // No outcome means that the goal goes on, with the step kept, parked, corrected or removed as
    // the verdict decided.
    if (auto outcome = applyVerdict(std::get<EvaluatedRound>(evaluated))) return std::move(*outcome);
    // Asked before the budget, so a stop that arrives while the verdict is applied is reported as
    // a stop even in the last round.
    if (waitWhilePaused(token)) return stoppedEnd(*this, token);
    if (auto end = nextRoundOrBudgetEnd()) return std::move(*end);
  }
}

ExplorationGoalOutcome ExplorationRoundRunner::closeWithTerminalAssertion(const std::string& assertText,
                                                                          const std::string& whyExternalBlocker,
                                                                          const model::ToolboxItemPtr& tile,
                                                                          std::int64_t index, const vision::Image& screenshot,
                                                                          const base::CancellationToken& token) {
  setActivity("Closing the test with a terminal assertion…");
  auto closing = ExplorationActionResolver::makeClosingAssertStep(assertText);
  // The planner's path has already turned blank text away; this covers a step that could not be
  // built, and removes the placeholder with it.
  if (!closing) {
    if (auto test = hostTest.lock()) removeTile(test.get(), tile);
    return GoalPartial{nullptr, "Planner emitted terminalAssertion with empty assertText.", 0};
  }
  morphTile(tile, *closing);
  const std::exception_ptr failure = executeStep(tile, index, token);
  auto test = hostTest.lock();
  // The blocker is recorded whether or not the assertion held, filed under the screen the plan was
  // made on and not the one after the step.
  if (auto store = synopsisStore.lock(); store && test)
    store->recordObservation(screenHash(screenshot), std::nullopt, std::nullopt, std::nullopt, whyExternalBlocker);
  // An assertion that failed must not stay in the test. The goal still ends at 90 percent, with
  // the blocker as its reason.
  if (failure) {
    if (test) removeTile(test.get(), tile);
    return GoalPartial{nullptr, "Terminal assertion failed: " + whyExternalBlocker, 90};
  }
  if (test) return GoalComplete{test, assertText, 100};
  // The assertion held but the host test has gone in the meantime. A completed goal has to carry
  // its test, so this ends as partial, though at 100 percent.
  return GoalPartial{nullptr, whyExternalBlocker, 100};
}

}  // namespace quarnel::exploration
