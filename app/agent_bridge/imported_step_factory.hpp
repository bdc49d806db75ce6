// Steps of agent-authored test files become stored steps: one step object per record, with
// the kind's colour and title. Nothing is refused here: an unknown kind becomes a visual
// check, and a parameter that is missing, mistyped or unknown leaves the class default.
#pragma once

#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "core/agent_test_schema.hpp"

namespace quarnel::agent_bridge {

struct ImportedStepFactory {
  static model::ToolboxItemPtr makeInteraction(const core::AgentTestSchema::AgentInteraction& record);
};

}  // namespace quarnel::agent_bridge
