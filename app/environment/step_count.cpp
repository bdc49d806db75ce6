/*
 * Counts steps by recursion: a step with two plain children gives 3.
 */
#include "app/environment/step_count.hpp"

#include <memory>

#include "app/model/user_defined_interaction.hpp"

namespace quarnel::environment {

std::int64_t totalStepCountOf(const model::ToolboxItems& items) {
  std::int64_t count = 0;
  for (const auto& item : items) {
    count += 1 + totalStepCountOf(item->children());
    // The cast yields null for other kinds of interaction, which then add nothing beyond the item
    // and its children.
    if (auto userDefined = std::dynamic_pointer_cast<model::UserDefinedInteraction>(item->interaction()))
      count += totalStepCountOf(userDefined->embeddedItems());
  }
  return count;
}

std::int64_t totalStepCount(const model::Test& test) { return totalStepCountOf(test.toolboxItems()); }

}  // namespace quarnel::environment
