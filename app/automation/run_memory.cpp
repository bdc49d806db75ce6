// Forgetting the visual memory of steps, for self-healing: the keys are the ones the tap step,
// the visual check and the scroll-until loop file their memories under.
#include <algorithm>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/test_execution.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"

namespace quarnel::automation {

// Drops what is remembered for one step at the device's current resolution. Kinds without a case
// here are left alone.
void forgetVisualMemory(AutomationCommandCenter& engine, const model::Interaction& interaction) {
  const auto resolution = engine.currentResolution();
  auto& brain = engine.visualBrain();
  switch (interaction.kind()) {
    case model::InteractionKind::visualAssert:
      // The key is built from the action type and the prompt, so two checks with the same prompt
      // share one memory and lose it together.
      brain.forgetAssert(VisualBrainService::actionMemoryKey(BrainActionType::visualAssert, interaction.prompt()),
                         resolution.width, resolution.height);
      break;
    case model::InteractionKind::tap:
      brain.forgetAction(VisualBrainService::actionMemoryKey(BrainActionType::tap, interaction.prompt()),
                         resolution.width, resolution.height);
      break;
    case model::InteractionKind::scroll: {
      // The cast is unchecked and relies on `kind()` reporting scroll only for a
      // ScrollInteraction.
      const auto& scroll = static_cast<const model::ScrollInteraction&>(interaction);
      brain.forgetScrollBounds(
          AutomationCommandCenter::scrollListMemoryKey(scroll.prompt(), scroll.until(), scroll.regionOfInterest()),
          resolution.width, resolution.height);
      break;
    }
    default:
      break;
  }
}

// Covers the steps ahead of `stepId` and not that step itself: for the third of four steps, the
// first two are forgotten.
void forgetVisualMemoryBeforeStep(AutomationCommandCenter& engine, const model::Test& test, const base::Uuid& stepId) {
  const auto& steps = test.toolboxItems();
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& step) { return step->id() == stepId; });
  // Without this return an unknown id would make the loop below run to the end and forget every
  // step.
  if (found == steps.end()) return;
  for (auto it = steps.begin(); it != found; ++it) {
    // A step may have no interaction, and then has nothing to forget.
    if (const auto& interaction = (*it)->interaction()) forgetVisualMemory(engine, *interaction);
  }
}

}  // namespace quarnel::automation
