// Condition and visual assertion steps.
#include "app/automation/step_runners.hpp"
#include "app/injection/automation_error.hpp"

namespace quarnel::automation {

// Not built yet: a run that reaches such a step stops with an unsupported interaction.
void runConditionStep(AutomationCommandCenter&, model::LogicalConditionInteraction&, const StepRun&) {
  throw injection::AutomationError::unsupportedInteraction();
}
void runVisualAssertStep(AutomationCommandCenter&, model::VisualAssertInteraction&, const StepRun&) {
  throw injection::AutomationError::unsupportedInteraction();
}

}  // namespace quarnel::automation
