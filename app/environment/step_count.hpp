// The step count that analytics events carry as "step_count": every step of a test, its
// nested steps and the steps embedded in user-defined interactions, to any depth.
#pragma once

#include <cstdint>

#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::environment {

// The sum of the counts of `items` (a test's top-level steps): one for each item, plus its
// children, plus what its user-defined interaction embeds.
std::int64_t totalStepCountOf(const model::ToolboxItems& items);
std::int64_t totalStepCount(const model::Test& test);

}  // namespace quarnel::environment
