// The order of a list of steps kept by id, so that a drag or a run can put it back as it was.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "app/model/toolbox_item.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor::internal {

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
