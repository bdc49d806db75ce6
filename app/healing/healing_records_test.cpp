// The records of self-healing, the failure texts and the recovery steps built from the planner's
// steps.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/healing/failure_texts.hpp"
#include "app/healing/healing_records.hpp"
#include "app/healing/recovery_steps.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::healing {
namespace {

using injection::AutomationError;
using nlohmann::json;

HealingStepDTO dto(std::string type, std::string title, std::string description = "") {
  HealingStepDTO made;
  made.type = std::move(type);
  made.title = std::move(title);
  made.description = std::move(description);
  return made;
}

HealingStep ran(HealingStepDTO step, HealingStepStatus status) {
  HealingStep made;
  made.dto = std::move(step);
  made.status = status;
  return made;
}

HealingRound round(std::string reasoning, std::vector<HealingStep> steps, HealingRoundOutcome outcome) {
  HealingRound made;
  made.reasoning = std::move(reasoning);
  made.steps = std::move(steps);
  made.outcome = outcome;
  return made;
}

TEST(IncidentRecord, CarriesRecoveryStepsOnlyForARetryThatClearedTheFailure) {
  const auto a = dto("tap", "A", "Not now"), b = dto("tap", "B"), c = dto("delay", "C");
  HealingIncident incident;
  incident.stepIndex = 2;
  incident.stepTitle = "Tap";
  incident.stepDescription = "Continue";
  incident.rounds = {round("a dialog", {ran(a, HealingStepStatus::succeeded), ran(b, HealingStepStatus::failed)},
                           HealingRoundOutcome::retryFailed),
                     round("still there", {ran(c, HealingStepStatus::succeeded)}, HealingRoundOutcome::clearedForRetry)};
  EXPECT_FALSE(SelfHealingIncidentRecord::fromIncident(incident));  // in progress

  incident.outcome = HealingIncidentOutcome::healed();
  auto record = *SelfHealingIncidentRecord::fromIncident(incident);
  EXPECT_TRUE(record.healed);
  EXPECT_EQ(record.roundsAttempted, 2);
  EXPECT_EQ(record.reasoning, "a dialog");
  EXPECT_EQ(record.recoverySteps, (std::vector<HealingStepDTO>{a, c}));
  EXPECT_EQ(record.incidentId, incident.id);
  EXPECT_EQ(record.stepDescription, "Continue");

  struct Case {
    HealingIncidentOutcome outcome;
    HealingRoundOutcome last;
    HealingStepStatus status;
  } none[] = {
      {HealingIncidentOutcome::exhausted(3), HealingRoundOutcome::retryFailed, HealingStepStatus::succeeded},
      {HealingIncidentOutcome::healed(), HealingRoundOutcome::skippedAsRedundant, HealingStepStatus::succeeded},
      {HealingIncidentOutcome::healed(), HealingRoundOutcome::clearedForRetry, HealingStepStatus::failed},
  };
  for (const auto& each : none) {
    HealingIncident other;
    other.outcome = each.outcome;
    other.rounds = {round("r", {ran(a, each.status)}, each.last)};
    auto made = *SelfHealingIncidentRecord::fromIncident(other);
    EXPECT_EQ(made.healed, each.outcome.kind == HealingIncidentOutcome::Kind::healed);
    EXPECT_FALSE(made.recoverySteps);
  }
  HealingIncident empty;
  empty.outcome = HealingIncidentOutcome::exhausted(0);
  auto made = *SelfHealingIncidentRecord::fromIncident(empty);
  EXPECT_EQ(made.roundsAttempted, 0);
  EXPECT_EQ(made.reasoning, "");
}

TEST(IncidentRecord, RoundTripsAndNeedsItsFiveKeys) {
  auto minimal = json{{"stepIndex", 1}, {"stepTitle", "Tap"}, {"roundsAttempted", 0}, {"healed", false}, {"reasoning", ""}};
  auto read = SelfHealingIncidentRecord::fromJson(minimal);
  EXPECT_FALSE(read.incidentId || read.ownerTestId || read.failedStepId || read.stepDescription || read.recoverySteps);
  EXPECT_EQ(read.toJson(), minimal);
  auto withoutReasoning = minimal;
  withoutReasoning.erase("reasoning");
  EXPECT_THROW(SelfHealingIncidentRecord::fromJson(withoutReasoning), core::DecodingError);

  SelfHealingIncidentRecord full = read;
  full.healed = true;
  full.ownerTestId = base::Uuid::random();
  full.failedStepId = base::Uuid::random();
  full.recoverySteps = std::vector<HealingStepDTO>{dto("tap", "Dismiss", "Not now")};
  full.recoverySteps->front().tapCount = 2;
  EXPECT_EQ(SelfHealingIncidentRecord::fromJson(full.toJson()), full);
  EXPECT_EQ(dto("tap", "T", "x").toJson(), (json{{"type", "tap"}, {"title", "T"}, {"description", "x"}}));
  EXPECT_THROW(HealingStepDTO::fromJson(json{{"type", "tap"}, {"title", "T"}}), core::DecodingError);
}

TEST(FailureDescription, ExplainsEveryEngineErrorAndTrimsOtherErrors) {
  EXPECT_EQ(failureDescription(AutomationError::targetNotReady("no device")), "Target not ready — no device");
  EXPECT_EQ(failureDescription(AutomationError::injectionFailed("tap", "adb died")), "Injection failed (tap) — adb died");
  EXPECT_EQ(failureDescription(AutomationError::runAborted()),
            "Run aborted — a prior tap was rejected by background validation, so the run was halted.");
  EXPECT_EQ(failureDescription(Error("  \n the device went away \n")), "the device went away");
  EXPECT_NE(failureDescription(Error("AutomationError error 3")), "AutomationError error 3");
  EXPECT_FALSE(failureDescription(Error("   ")).empty());
}

TEST(RecoveryStep, BuildsTheFourStepKindsAsTheRunnerExpectsThem) {
  auto builtIn = [](std::string command, std::string description) {
    auto step = dto("builtIn", "B", std::move(description));
    step.command = std::move(command);
    auto made = makeRecoveryStep(step);
    return made ? std::static_pointer_cast<model::BuiltInInteraction>(made->interaction())->prompt() : std::string("<none>");
  };
  EXPECT_EQ(builtIn("goBack", " back "), " back ");
  EXPECT_EQ(builtIn("hitBackspaceKey", ""), "1");
  EXPECT_EQ(builtIn("hitBackspaceKey", " 3 "), "3");
  EXPECT_EQ(builtIn("terminateApplication", "Terminate Application "), "");
  EXPECT_EQ(builtIn("terminateApplication", "Maps"), "Maps");
  EXPECT_EQ(builtIn("GoHome", ""), "<none>");
  EXPECT_EQ(makeRecoveryStep(dto("builtIn", "B")), nullptr);
  EXPECT_EQ(makeRecoveryStep(dto("Tap", "T")), nullptr);
  EXPECT_EQ(makeRecoveryStep(dto("input", "I")), nullptr);

  auto tapDto = dto("tap", "Dismiss", "Not now");
  tapDto.regionOfInterest = "bottom15";
  tapDto.until = "   ";
  auto tapStep = makeRecoveryStep(tapDto);
  auto tap = std::static_pointer_cast<model::TapInteraction>(tapStep->interaction());
  EXPECT_EQ(tap->prompt(), "Not now");
  EXPECT_EQ(tap->tapCount(), 1);
  EXPECT_FALSE(tap->memoryEnabled());
  EXPECT_EQ(tap->regionOfInterest(), core::RegionOfInterest::bottom15);
  EXPECT_EQ(tap->until(), "");
  EXPECT_EQ(tapStep->title(), "TAP");
  EXPECT_FALSE(tapStep->isPartOfTest());

  auto scrollDto = dto("scroll", "S", " the price list ");
  scrollDto.direction = "down";
  auto scroll = std::static_pointer_cast<model::ScrollInteraction>(makeRecoveryStep(scrollDto)->interaction());
  EXPECT_EQ(scroll->until(), "Do you see the price list?");
  EXPECT_EQ(scroll->direction(), core::ScrollDirection::auto_);
  EXPECT_EQ(scroll->regionOfInterest(), core::RegionOfInterest::content);
  EXPECT_EQ(visualAssertPrompt("  "), "Do you see the target element?");

  auto delay = std::static_pointer_cast<model::DelayInteraction>(makeRecoveryStep(dto("delay", "D"))->interaction());
  EXPECT_EQ(delay->seconds(), 1.0);

  auto note = makeReasoningStep("A dialog covers the button");
  EXPECT_TRUE(note->isPartOfTest());
  EXPECT_EQ(note->title(), "QUARNEL REASONING");
  EXPECT_EQ(note->interaction()->kind(), model::InteractionKind::healingAnnotation);
  EXPECT_EQ(note->interaction()->prompt(), "A dialog covers the button");
}

}  // namespace
}  // namespace quarnel::healing
