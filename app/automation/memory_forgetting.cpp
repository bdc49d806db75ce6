#include "app/automation/memory_forgetting.hpp"

#include "app/automation/test_execution.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::automation {

void forgetVisualMemoryFromStep(AutomationCommandCenter& engine, const model::Test& test, const base::Uuid& stepId) {
  bool found = false;
  for (const auto& step : test.toolboxItems()) {
    found = found || step->id() == stepId;
    if (found && step->interaction()) forgetVisualMemory(engine, *step->interaction());
  }
}

}  // namespace quarnel::automation
