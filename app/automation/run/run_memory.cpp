// Forgetting the visual memory of the steps before a failing one, for self-healing.
#include <algorithm>

#include "app/automation/engine_context.hpp"
#include "app/automation/memory_forgetting.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/model/test.hpp"

namespace quarnel::automation {

void forgetVisualMemoryBeforeStep(EngineContext& engine, const model::Test& test, const base::Uuid& stepId) {
  const auto& steps = test.toolboxItems();
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& step) { return step->id() == stepId; });
  if (found == steps.end()) return;
  for (auto it = steps.begin(); it != found; ++it) {
    if (const auto& interaction = (*it)->interaction()) forgetVisualMemory(engine, *interaction);
  }
}

}  // namespace quarnel::automation
