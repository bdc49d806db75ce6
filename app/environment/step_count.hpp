// The step count that analytics events carry as "step_count": every step of a test, its
// nested steps and the steps embedded in user-defined interactions, to any depth. Written
// against the test model through two accessors, so it counts any step tree:
//   childrenOf(item)  -> range of the item's nested steps
//   embeddedOf(item)  -> pointer to the embedded steps of a user-defined interaction, or null
#pragma once

#include <cstdint>

namespace quarnel::environment {

template <typename Item, typename ChildrenOf, typename EmbeddedOf>
std::int64_t totalStepCount(const Item& item, const ChildrenOf& childrenOf, const EmbeddedOf& embeddedOf);

// The sum of the counts of `items` (a test's top-level steps).
template <typename Range, typename ChildrenOf, typename EmbeddedOf>
std::int64_t totalStepCountOf(const Range& items, const ChildrenOf& childrenOf, const EmbeddedOf& embeddedOf) {
  std::int64_t count = 0;
  for (const auto& item : items) count += totalStepCount(item, childrenOf, embeddedOf);
  return count;
}

// One for the item, plus its children, plus what its user-defined interaction embeds.
template <typename Item, typename ChildrenOf, typename EmbeddedOf>
std::int64_t totalStepCount(const Item& item, const ChildrenOf& childrenOf, const EmbeddedOf& embeddedOf) {
  std::int64_t count = 1 + totalStepCountOf(childrenOf(item), childrenOf, embeddedOf);
  if (const auto* embedded = embeddedOf(item)) count += totalStepCountOf(*embedded, childrenOf, embeddedOf);
  return count;
}

}  // namespace quarnel::environment
