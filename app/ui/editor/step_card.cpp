/*
 * Derives a card's badges, button and glow from the step's current state, and opens the embedded
 * steps when the pencil is pressed. The press asks the same looks function that shows the pencil,
 * so the two can't disagree.
 */
#include "app/ui/editor/step_card.hpp"

#include <memory>

#include "app/model/interaction.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/ui/editor/editor_screen.hpp"

namespace quarnel::ui::editor {

StepCardLooks stepCardLooks(const model::ToolboxItem& step) {
  StepCardLooks looks;
  const auto& interaction = step.interaction();
  // A cast of a null interaction gives null, so such a step keeps its badges off.
  if (const auto* instance = dynamic_cast<const model::UserDefinedInteraction*>(interaction.get())) {
    looks.modifiedBadge = instance->isModified();
    looks.templateBadge = !looks.modifiedBadge;
    looks.editUserDefinedButton = step.isPartOfTest();
  }
  if (const auto* memorizable = dynamic_cast<const model::MemorizableInteraction*>(interaction.get()))
    looks.memoryBadge = memorizable->memoryEnabled();
  looks.glowPulses = step.runningStatus() == model::RunningStatus::running;
  return looks;
}

void editUserDefinedSteps(EditorScreen& screen, const base::Uuid& testId, const base::Uuid& stepId) {
  if (screen.viewModel()->isAnyTestActive()) return;
  auto step = screen.viewModel()->findStep(testId, stepId);
  if (!step || !stepCardLooks(*step).editUserDefinedButton) return;
  screen.editUserDefined(step, testId);
}

}  // namespace quarnel::ui::editor
