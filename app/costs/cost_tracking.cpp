/*
 * Turns tests and steps of the model into the calls that open cost scopes on the estimation
 * service. Ordinary and self-healing scopes both take their title from stepCostLabel, so a healing
 * round carries the title of the step it came from. Nothing is kept here between calls.
 */
#include "app/costs/cost_tracking.hpp"

#include "app/costs/interaction_label.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::costs {

// The switch has no default, so compilers can warn when a new kind lacks a case. The return after
// it covers values outside the enumerators.
std::string_view interactionClassName(model::InteractionKind kind) {
  using enum model::InteractionKind;
  switch (kind) {
    case builtIn: return "BuiltInInteraction";
    case delay: return "DelayInteraction";
    case input: return "InputInteraction";
    case drag: return "DragInteraction";
    case logicalCondition: return "LogicalConditionInteraction";
    case runTest: return "RunTestInteraction";
    case scroll: return "ScrollInteraction";
    case tap: return "TapInteraction";
    case visualAssert: return "VisualAssertInteraction";
    case waitToLoad: return "WaitToLoadInteraction";
    case userDefined: return "UserDefinedInteraction";
    case reuseSteps: return "ReuseStepsInteraction";
    case explorationReasoning: return "ExplorationReasoningInteraction";
    case healingAnnotation: return "HealingAnnotationInteraction";
  }
  return "Interaction";
}

StepCostLabel stepCostLabel(const model::ToolboxItem& item) {
  const auto& interaction = item.interaction();
  std::string type = interactionTypeLabel(interactionClassName(interaction->kind()));
  // Reads `type`, so it has to come before the return moves that string away.
  std::string title = interactionTitle(type, interaction->prompt());
  return {std::move(type), std::move(title)};
}

void beginTestRunCostTracking(CostEstimationService& service, const model::Test& test, const base::Uuid& runId,
                              bool isNested) {
  service.beginTestRun(runId, test.id(), test.name(), isNested);
}

void beginInteractionCostTracking(CostEstimationService& service, const model::ToolboxItem& item) {
  auto label = stepCostLabel(item);
  service.beginInteraction(item.id(), std::move(label.type), std::move(label.title));
}

void beginSelfHealingCostTracking(CostEstimationService& service, const model::ToolboxItem& item,
                                  std::int64_t stepIndex) {
  // Only the title is used; the label's type is dropped, and the step's id and index identify the
  // origin.
  service.beginSelfHealingScope(item.id(), stepIndex, stepCostLabel(item).title);
}

}  // namespace quarnel::costs
