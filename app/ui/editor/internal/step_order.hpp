// The order of a list of steps kept by id, so that a drag or a run can put it back as it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/model/toolbox_item.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor::internal {

// Where the step with the id sits in the list, if it is there.
inline std::optional<std::size_t> indexById(const model::ToolboxItems& list, const base::Uuid& id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->id() == id) return i;
  return std::nullopt;
}

// An insertion index from a caller clamped to 0…n: the smaller of index and n, and 0 below that.
inline std::size_t clampTo(std::int64_t index, std::size_t n) {
  if (index <= 0) return 0;
  return std::min(static_cast<std::size_t>(index), n);
}

inline std::vector<base::Uuid> idsOf(const model::ToolboxItems& items) {
  std::vector<base::Uuid> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item->id());
  return ids;
}

// The snapshot's steps first, in its order, then the steps it did not know, in their order; a
// step the snapshot names that is gone stays gone.
inline model::ToolboxItems restoredOrder(const model::ToolboxItems& current, const std::vector<base::Uuid>& snapshot) {
  std::map<base::Uuid, model::ToolboxItemPtr> byId;
  for (const auto& item : current) byId[item->id()] = item;
  std::set<base::Uuid> known(snapshot.begin(), snapshot.end());
  model::ToolboxItems restored;
  restored.reserve(current.size());
  for (const auto& id : snapshot)
    if (auto found = byId.find(id); found != byId.end()) restored.push_back(found->second);
  for (const auto& item : current)
    if (!known.count(item->id())) restored.push_back(item);
  return restored;
}

}  // namespace quarnel::ui::editor::internal
