// Forgetting the visual memory of a failed step and the steps after it, the counterpart of
// forgetVisualMemoryBeforeStep (test_execution.hpp).
#pragma once

#include "base/uuid.hpp"

namespace quarnel::model {
class Test;
}

namespace quarnel::automation {

class AutomationCommandCenter;

// The step with the id among the test's top-level steps and every later one; nothing when the
// id is not there.
void forgetVisualMemoryFromStep(AutomationCommandCenter& engine, const model::Test& test, const base::Uuid& stepId);

}  // namespace quarnel::automation
