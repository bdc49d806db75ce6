// What an evaluator's verdict does after each executed action: keep, correct, park or remove
// the step, close the goal, and record what was learnt.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/exploration/action_resolver.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {

std::optional<ExplorationGoalOutcome> ExplorationRoundRunner::applyVerdict(const EvaluatedRound& round) {
  const auto& response = round.response;
  const bool failed = round.executionError.has_value();
  const std::string verdict(inference::wireString(response.verdict));
  const bool advanced = response.verdict == inference::ProgressVerdict::advancedKeepGoing ||
                        response.verdict == inference::ProgressVerdict::advancedAndComplete;
  auto test = hostTest.lock();
  auto store = synopsisStore.lock();
  const ReferenceSeconds now = referenceSeconds(clock ? clock->now() : std::chrono::system_clock::now());

  auto remove = [&](const model::ToolboxItemPtr& step) { removeTile(test.get(), step); };
  auto observe = [&](const std::string& outcome) {
    if (store)
      store->recordObservation(round.beforeKey, std::nullopt, std::nullopt,
                               ObservedActionRecord{round.actionDescription, outcome, verdict, outcome, response.learningNote, now},
                               std::nullopt);
  };
  auto remember = [&] {
    actionHistory.push_back({round.actionDescription, round.expectedOutcome.value_or(""), response.reasoning, verdict});
  };
  const std::int64_t nextStreak = advanced ? 0 : noProgressStreak + 1;
  auto nextRound = [&]() -> std::optional<ExplorationGoalOutcome> {
    noProgressStreak = nextStreak;
    lastCompletionPercent = response.completionPercent;
    return std::nullopt;
  };
  std::string reason = response.reasoning;
  if (response.userFacingReason) {
    auto trimmed = base::trimmed(*response.userFacingReason);
    if (!trimmed.empty()) reason = std::string(trimmed);
  }

  remove(round.evaluatingTile);
  if (goalPlan) goalPlan->update(response.targetReached, response.targetExercised);
  if (store)
    store->recordTransition(round.beforeKey, round.actionDescription, screenHash(round.afterImage), advanced, round.observation);

  if (base::lowercased(round.nextAction.actionName) == "visualassert") {
    hasCommittedStep = true;
    observe("visualAssert authored (" +
            std::string(failed ? "FAIL (will fail at runtime — that's the test doing its job)" : "PASS") + "): " +
            response.reasoning);
    remember();
    if (response.verdict != inference::ProgressVerdict::advancedAndComplete) return nextRound();
    const double percent = std::max(100.0, response.completionPercent);
    if (test) {
      const std::string prompt = round.tile && round.tile->interaction() ? round.tile->interaction()->prompt() : "";
      return GoalComplete{test, prompt, percent};
    }
    return GoalPartial{nullptr,
                       "Goal reached and verified — closing visualAssert authored (" +
                           std::string(failed ? "currently fails; system state validated at runtime"
                                              : "passed against current state") +
                           ").",
                       percent};
  }

  if (round.nextAction.transient.value_or(false)) {
    remove(round.tile);
    observe("transient: " + response.reasoning);
    remember();
    return nextRound();
  }

  switch (response.verdict) {
    case inference::ProgressVerdict::advancedAndComplete:
      if (failed) remove(round.tile);
      if (test) {
        makeVisualAssertStep(response.closingAssert, test.get());
        return GoalComplete{test, std::nullopt, response.completionPercent};
      }
      return GoalPartial{nullptr, response.reasoning, response.completionPercent};
    case inference::ProgressVerdict::stuck:
      if (failed) remove(round.tile);
      observe(reason);
      return GoalPartial{nullptr, reason, response.completionPercent};
    case inference::ProgressVerdict::noProgress:
      if (failed) {
        remove(round.tile);
        observe(reason);
      } else {
        pendingNoProgress = PendingNoProgress{round.tile, round.beforeKey, round.beforeImage, round.actionDescription,
                                              "no-progress", reason, response.learningNote};
      }
      remember();
      return nextRound();
    case inference::ProgressVerdict::advancedKeepGoing:
      break;
  }

  insertPrecedingWait(round.tile, response.precedingWaitUntil);
  if (failed) {
    bool corrected = false;
    const auto& correction = response.correctedActionParams;
    if (resolver && correction && !correction->isNull()) {
      const nlohmann::json correctedJson = correction->toJson();
      const nlohmann::json original = round.nextAction.params.isNull() ? nlohmann::json::object() : round.nextAction.params.toJson();
      if (correctedJson.is_object() && !correctedJson.empty() && !sameActionParams(correctedJson, original)) {
        auto action = round.nextAction;
        action.params = *correction;
        try {
          auto step = resolver->resolve(action, existingTests, availableUDIs, platform);
          morphTile(round.tile, *step);
          hasCommittedStep = true;
          corrected = true;
        } catch (const ExplorationActionResolverError&) {
          // A refused correction counts as none: the failed step goes.
        }
      }
    }
    if (!corrected) remove(round.tile);
  } else {
    hasCommittedStep = true;
  }
  observe(response.reasoning);
  remember();
  return nextRound();
}

}  // namespace quarnel::exploration
