// What an evaluator's verdict does after each executed action: keep, correct, park or remove
// the step, close the goal, and record what was learnt.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/exploration/action_resolver.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {

namespace {

using Outcome = std::optional<ExplorationGoalOutcome>;
using EvaluatedRound = ExplorationRoundRunner::EvaluatedRound;

// The reason a person reads: the evaluator's own words for them when it gave some.
std::string readableReason(const inference::ProgressEvaluationResponse& response) {
  if (response.userFacingReason) {
    auto trimmed = base::trimmed(*response.userFacingReason);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return response.reasoning;
}

// One verdict applied to the round it judged. The host test and the world map are held for the
// whole application (either may be gone); every observation carries the same time.
class VerdictApplication {
 public:
  VerdictApplication(ExplorationRoundRunner& runner, const EvaluatedRound& round)
      : runner_(runner),
        round_(round),
        response_(round.response),
        failed_(round.executionError.has_value()),
        verdict_(inference::wireString(response_.verdict)),
        advanced_(response_.verdict == inference::ProgressVerdict::advancedKeepGoing ||
                  response_.verdict == inference::ProgressVerdict::advancedAndComplete),
        test_(runner.hostTest.lock()),
        store_(runner.synopsisStore.lock()),
        now_(referenceSeconds(runner.clock ? runner.clock->now() : std::chrono::system_clock::now())),
        nextStreak_(advanced_ ? 0 : runner.noProgressStreak + 1),
        reason_(readableReason(response_)) {}

  // What every verdict does first: the evaluating tile goes, the plan and the world map learn.
  void recordRound() {
    remove(round_.evaluatingTile);
    if (runner_.goalPlan) runner_.goalPlan->update(response_.targetReached, response_.targetExercised);
    if (store_) {
      store_->recordTransition(round_.beforeKey, round_.actionDescription, ExplorationRoundRunner::screenHash(round_.afterImage), advanced_,
                               round_.observation);
    }
  }

  bool authoredAssertion() const { return base::lowercased(round_.nextAction.actionName) == "visualassert"; }

  // An authored visual assertion stays whatever it found; it closes the goal when the verdict
  // says the goal is complete.
  Outcome closeWithAuthoredAssertion() {
    runner_.hasCommittedStep = true;
    observe("visualAssert authored (" +
            std::string(failed_ ? "FAIL (will fail at runtime — that's the test doing its job)" : "PASS") + "): " +
            response_.reasoning);
    remember();
    if (response_.verdict != inference::ProgressVerdict::advancedAndComplete) return nextRound();
    const double percent = std::max(100.0, response_.completionPercent);
    if (test_) {
      const std::string prompt = round_.tile && round_.tile->interaction() ? round_.tile->interaction()->prompt() : "";
      return GoalComplete{test_, prompt, percent};
    }
    return GoalPartial{nullptr,
                       "Goal reached and verified — closing visualAssert authored (" +
                           std::string(failed_ ? "currently fails; system state validated at runtime"
                                               : "passed against current state") +
                           ").",
                       percent};
  }

  bool transient() const { return round_.nextAction.transient.value_or(false); }

  Outcome dropTransientStep() {
    remove(round_.tile);
    observe("transient: " + response_.reasoning);
    remember();
    return nextRound();
  }

  Outcome completeGoal() {
    if (failed_) remove(round_.tile);
    if (test_) {
      ExplorationRoundRunner::makeVisualAssertStep(response_.closingAssert, test_.get());
      return GoalComplete{test_, std::nullopt, response_.completionPercent};
    }
    return GoalPartial{nullptr, response_.reasoning, response_.completionPercent};
  }

  Outcome stuck() {
    if (failed_) remove(round_.tile);
    observe(reason_);
    return GoalPartial{nullptr, reason_, response_.completionPercent};
  }

  // A failed step without progress goes; a passed one is parked until the next screen shows
  // whether it changed anything.
  Outcome parkOrDropNoProgress() {
    if (failed_) {
      remove(round_.tile);
      observe(reason_);
    } else {
      runner_.pendingNoProgress = PendingNoProgress{round_.tile, round_.beforeKey, round_.beforeImage,
                                                    round_.actionDescription, "no-progress", reason_,
                                                    response_.learningNote};
    }
    remember();
    return nextRound();
  }

  // Progress: the step stays (a failed one only in its corrected form) with the wait the
  // evaluator asked for before it.
  Outcome keepStep() {
    runner_.insertPrecedingWait(round_.tile, response_.precedingWaitUntil);
    if (failed_) {
      if (!correctFailedStep()) remove(round_.tile);
    } else {
      runner_.hasCommittedStep = true;
    }
    observe(response_.reasoning);
    remember();
    return nextRound();
  }

 private:
  // The failed step turned into the action with the evaluator's corrected parameters, when
  // they differ from the planner's and the resolver accepts them.
  bool correctFailedStep() {
    const auto& correction = response_.correctedActionParams;
    if (!runner_.resolver || !correction || correction->isNull()) return false;
    const nlohmann::json correctedJson = correction->toJson();
    const nlohmann::json original =
        round_.nextAction.params.isNull() ? nlohmann::json::object() : round_.nextAction.params.toJson();
    if (!correctedJson.is_object() || correctedJson.empty() ||
        ExplorationRoundRunner::sameActionParams(correctedJson, original)) {
      return false;
    }
    auto action = round_.nextAction;
    action.params = *correction;
    try {
      auto step = runner_.resolver->resolve(action, runner_.existingTests, runner_.availableUDIs, runner_.platform);
      runner_.morphTile(round_.tile, *step);
      runner_.hasCommittedStep = true;
      return true;
    } catch (const ExplorationActionResolverError&) {
      // A refused correction counts as none: the failed step goes.
      return false;
    }
  }

  void remove(const model::ToolboxItemPtr& step) { ExplorationRoundRunner::removeTile(test_.get(), step); }

  void observe(const std::string& outcome) {
    if (!store_) return;
    store_->recordObservation(
        round_.beforeKey, std::nullopt, std::nullopt,
        ObservedActionRecord{round_.actionDescription, outcome, verdict_, outcome, response_.learningNote, now_},
        std::nullopt);
  }

  void remember() {
    runner_.actionHistory.push_back(
        {round_.actionDescription, round_.expectedOutcome.value_or(""), response_.reasoning, verdict_});
  }

  // The loop goes on: the streak and the completion carry over to the next round.
  Outcome nextRound() {
    runner_.noProgressStreak = nextStreak_;
    runner_.lastCompletionPercent = response_.completionPercent;
    return std::nullopt;
  }

  ExplorationRoundRunner& runner_;
  const EvaluatedRound& round_;
  const inference::ProgressEvaluationResponse& response_;
  const bool failed_;
  const std::string verdict_;
  const bool advanced_;
  const model::TestPtr test_;
  const std::shared_ptr<ExplorationSynopsisStore> store_;
  const ReferenceSeconds now_;
  const std::int64_t nextStreak_;
  const std::string reason_;
};

}  // namespace

std::optional<ExplorationGoalOutcome> ExplorationRoundRunner::applyVerdict(const EvaluatedRound& round) {
  VerdictApplication verdict(*this, round);
  verdict.recordRound();
  if (verdict.authoredAssertion()) return verdict.closeWithAuthoredAssertion();
  if (verdict.transient()) return verdict.dropTransientStep();
  switch (round.response.verdict) {
    case inference::ProgressVerdict::advancedAndComplete:
      return verdict.completeGoal();
    case inference::ProgressVerdict::stuck:
      return verdict.stuck();
    case inference::ProgressVerdict::noProgress:
      return verdict.parkOrDropNoProgress();
    case inference::ProgressVerdict::advancedKeepGoing:
      break;
  }
  return verdict.keepStep();
}

}  // namespace quarnel::exploration
