// Forgetting what visual memory holds for steps, so that they are resolved afresh: a step's
// own memory, and that of a range of a test's top-level steps.
#pragma once

#include "base/uuid.hpp"

namespace quarnel::model {
class Interaction;
class Test;
}  // namespace quarnel::model

namespace quarnel::automation {

class EngineContext;

// The remembered tap position, visual assertion or scroll-list bounds of the step at the
// current resolution; other kinds of step remember nothing. A missing memory is no error.
void forgetVisualMemory(EngineContext& engine, const model::Interaction& interaction);
// The step with the id among the test's top-level steps and every later one; nothing when the
// id is not there.
void forgetVisualMemoryFromStep(EngineContext& engine, const model::Test& test, const base::Uuid& stepId);
// The step with the id and every earlier top-level step; nothing when the id is not there.
void forgetVisualMemoryThroughStep(EngineContext& engine, const model::Test& test, const base::Uuid& stepId);

}  // namespace quarnel::automation
