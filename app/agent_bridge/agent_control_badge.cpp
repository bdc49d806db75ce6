/*
 * Mirrors the controller label into the slot's own observable and builds a badge from its current
 * value on request.
 */
#include "app/agent_bridge/agent_control_badge.hpp"

namespace quarnel::agent_bridge {

// The callback holds `this`, so the slot must stay at one address while subscribed.
AgentControlBadgeSlot::AgentControlBadgeSlot(base::Observable<std::optional<std::string>>& controllerLabel)
    : shownControllerName(controllerLabel.value()),
      subscription_(controllerLabel.subscribe([this](const auto& label) { shownControllerName.set(label); })) {}

std::optional<AgentControlBadge> AgentControlBadgeSlot::badge() const {
  if (!shownControllerName.value()) return std::nullopt;
  return AgentControlBadge{*shownControllerName.value()};
}

}  // namespace quarnel::agent_bridge
