/*
 * Checks a healing record against the project's tests and, when it fits, hangs the recorded repair
 * under the healed step as children that run on previousFailed. apply relies on resolvePromotion,
 * which relies on locateHealedStep, and a refusal leaves as a PromotionError whose kind picks the
 * message. The children are built in full before the healed step is touched, so a refusal leaves
 * the test as it was.
 */
#include "app/healing/heal_promotion.hpp"

#include <algorithm>

#include "app/healing/recovery_steps.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::healing {

namespace {

const char* describe(PromotionError::Kind kind) {
  using Kind = PromotionError::Kind;
  switch (kind) {
    case Kind::noPromotablePayload:
      return "This incident doesn't carry replayable recovery steps.";
    case Kind::ownerTestNotFound:
      return "The test this incident belongs to no longer exists in the project.";
    case Kind::ownerTestRunning:
      return "This test is currently running. Try again after the run completes.";
    case Kind::stepNotFound:
      return "The healed step is no longer in the test, so recovery steps can't be attached to it.";
    case Kind::stepAlreadyHasBranch:
      return "That step already has branch steps. Remove them first if you want to add these recovery steps.";
    case Kind::payloadNotReconstructable:
      return "The recorded recovery steps couldn't be rebuilt into test steps.";
  }
  return "";
}

}  // namespace

PromotionError::PromotionError(Kind kind) : Error(describe(kind)), kind_(kind) {}

model::ToolboxItemPtr HealPromotionApplier::locateHealedStep(const SelfHealingIncidentRecord& record,
                                                            const model::Test& test) {
  const auto& steps = test.toolboxItems();
  // An id that matches no top-level step is no refusal yet; the search goes on by title and prompt
  // below.
  if (record.failedStepId) {
    for (const auto& step : steps)
      if (step->id() == *record.failedStepId) return step;
  }
  if (test.autoScaffold()) return nullptr;
  if (std::any_of(steps.begin(), steps.end(), [](const auto& step) { return !step->children().empty(); })) return nullptr;
  model::ToolboxItemPtr found;
  for (const auto& step : steps) {
    const auto& interaction = *step->interaction();
    if (interaction.title() != record.stepTitle) continue;
    if (record.stepDescription && interaction.prompt() != *record.stepDescription) continue;
    // A second match makes the answer ambiguous: with two "Continue" taps neither is chosen.
    if (found) return nullptr;
    found = step;
  }
  return found;
}

ResolvedPromotion HealPromotionApplier::resolvePromotion(const SelfHealingIncidentRecord& record,
                                                         const std::vector<model::TestPtr>& tests) {
  using Kind = PromotionError::Kind;
  // The optionals are tested before they are read here and further down, and an empty list counts
  // as no payload.
  if (!record.healed || !record.ownerTestId || !record.recoverySteps || record.recoverySteps->empty())
    throw PromotionError(Kind::noPromotablePayload);
  auto owner = std::find_if(tests.begin(), tests.end(), [&](const auto& test) { return test->id() == *record.ownerTestId; });
  if (owner == tests.end()) throw PromotionError(Kind::ownerTestNotFound);
  const auto& steps = (*owner)->toolboxItems();
  if (std::any_of(steps.begin(), steps.end(), [](const auto& step) { return step->isRuntimeScaffold; }))
    throw PromotionError(Kind::ownerTestRunning);
  auto healed = locateHealedStep(record, **owner);
  if (!healed) throw PromotionError(Kind::stepNotFound);
  // apply replaces the child list as a whole, so existing branch steps would be lost without this
  // check. It also refuses to promote the same record twice.
  if (!healed->children().empty()) throw PromotionError(Kind::stepAlreadyHasBranch);
  return {*owner, healed, *record.recoverySteps};
}

PromotionOutcome HealPromotionApplier::apply(const SelfHealingIncidentRecord& record,
                                             const std::vector<model::TestPtr>& tests) {
  auto resolved = resolvePromotion(record, tests);
  model::ToolboxItems children;
  for (const auto& dto : resolved.recoverySteps) {
    auto step = makeRecoveryStep(dto);
    if (!step) throw PromotionError(PromotionError::Kind::payloadNotReconstructable);
    step->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
    step->setIsPartOfTest(true);
    // The cast gives null for recovery steps that are not taps, and those keep their settings.
    if (auto tap = std::dynamic_pointer_cast<model::TapInteraction>(step->interaction())) tap->setMemoryEnabled(false);
    children.push_back(std::move(step));
  }
  // Copied while the healed step still has no children, so the retry can't contain the branch it
  // ends.
  auto retry = resolved.healedStep->copy(true, false);
  retry->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
  children.push_back(std::move(retry));
  // Counted before the move below gives the list away; two recovery steps and the retry make 3.
  const int added = static_cast<int>(children.size());
  resolved.healedStep->setChildren(std::move(children));
  return {resolved.ownerTest->id(), resolved.ownerTest->name(), resolved.healedStep->interaction()->title(), added};
}

}  // namespace quarnel::healing
