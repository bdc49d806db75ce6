// Built-in device actions and waits.
#include "app/automation/step_runners.hpp"
#include "app/injection/automation_error.hpp"

namespace quarnel::automation {

// Not built yet: a run that reaches such a step stops with an unsupported interaction.
void runBuiltInStep(AutomationCommandCenter&, model::BuiltInInteraction&, const StepRun&) {
  throw injection::AutomationError::unsupportedInteraction();
}
void runDelayStep(AutomationCommandCenter&, model::DelayInteraction&, const StepRun&) {
  throw injection::AutomationError::unsupportedInteraction();
}
void runWaitToLoadStep(AutomationCommandCenter&, model::WaitToLoadInteraction&, const StepRun&) {
  throw injection::AutomationError::unsupportedInteraction();
}

}  // namespace quarnel::automation
