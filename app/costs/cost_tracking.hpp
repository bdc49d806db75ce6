// What test execution calls to open the cost scopes of a run, a step and a self-healing
// attempt: the step's record is named from its interaction class and prompt. Each function
// works on the service it is given.
#pragma once

#include <cstdint>

#include "app/costs/cost_estimation_service.hpp"
#include "app/model/interaction.hpp"
#include "base/uuid.hpp"

namespace quarnel::model {
class Test;
class ToolboxItem;
}  // namespace quarnel::model

namespace quarnel::costs {

// "TapInteraction" for a tap, and so on for every kind.
std::string_view interactionClassName(model::InteractionKind kind);

// The type label and title of the step's cost record.
struct StepCostLabel {
  std::string type;
  std::string title;
};
StepCostLabel stepCostLabel(const model::ToolboxItem& item);

void beginTestRunCostTracking(CostEstimationService& service, const model::Test& test, const base::Uuid& runId,
                              bool isNested);
void beginInteractionCostTracking(CostEstimationService& service, const model::ToolboxItem& item);
// `stepIndex`: the 0-based index of the failed step.
void beginSelfHealingCostTracking(CostEstimationService& service, const model::ToolboxItem& item, std::int64_t stepIndex);

}  // namespace quarnel::costs
