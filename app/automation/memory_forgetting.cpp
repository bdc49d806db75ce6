/*
 * Drops what the visual brain remembers for one interaction, or for a test's steps from or up to a
 * given one. The two range functions walk the steps in order and leave each to forgetVisualMemory,
 * which builds the key for its kind and adds the run's current resolution.
 */
#include "app/automation/memory_forgetting.hpp"

#include <algorithm>

#include "app/automation/engine_context.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::automation {

void forgetVisualMemory(EngineContext& engine, const model::Interaction& interaction) {
  const auto size = engine.activeRun().currentResolution;
  auto& brain = engine.visualBrain();
  switch (interaction.kind()) {
    case model::InteractionKind::tap:
      brain.forgetAction(VisualBrainService::actionMemoryKey(BrainActionType::tap, interaction.prompt()), size.width,
                         size.height);
      return;
    case model::InteractionKind::visualAssert:
      brain.forgetAssert(assertMemoryKey(interaction.prompt()), size.width, size.height);
      return;
    case model::InteractionKind::scroll: {
      // The cast is unchecked and relies on kind() naming the real class. The key needs the until
      // text and region as well as the prompt.
      const auto& scroll = static_cast<const model::ScrollInteraction&>(interaction);
      brain.forgetScrollBounds(scrollListMemoryKey(scroll.prompt(), scroll.until(), core::rawValue(scroll.regionOfInterest())),
                               size.width, size.height);
      return;
    }
    default:
      return;
  }
}

void forgetVisualMemoryFromStep(EngineContext& engine, const model::Test& test, const base::Uuid& stepId) {
  const auto& steps = test.toolboxItems();
  bool found = false;
  for (const auto& step : steps) {
    // Once set, found stays set, so the named step and all after it are forgotten; an unknown id
    // forgets nothing.
    found = found || step->id() == stepId;
    if (found) forgetVisualMemory(engine, *step->interaction());
  }
}

void forgetVisualMemoryThroughStep(EngineContext& engine, const model::Test& test, const base::Uuid& stepId) {
  const auto& steps = test.toolboxItems();
  // Looks for the id first, because the loop below would otherwise forget every step before
  // finding it absent.
  if (std::none_of(steps.begin(), steps.end(), [&](const auto& step) { return step->id() == stepId; })) return;
  for (const auto& step : steps) {
    forgetVisualMemory(engine, *step->interaction());
    if (step->id() == stepId) return;
  }
}

}  // namespace quarnel::automation
