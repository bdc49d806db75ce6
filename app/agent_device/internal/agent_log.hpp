// Diagnostics of the device-agent code. The lifecycle and the WebSocket client log under their
// own XCUIAgent tag. Physical devices and Bonjour discovery carry the component tag
// "[DeviceAgent]", which the shared tag list lacks, so their lines go under AgentLifecycle
// with that tag at the head of the message.
#pragma once

#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quarnel::agent_device::internal {

inline void agentLog(base::LogLevel level, std::string_view componentTag, std::string_view message) {
  if (componentTag == "[XCUIAgent]") {
    base::log(level, base::LogTag::XCUIAgent, "XCUIAgent", message);
    return;
  }
  if (componentTag.starts_with('[') && componentTag.ends_with(']')) componentTag = componentTag.substr(1, componentTag.size() - 2);
  base::log(level, base::LogTag::AgentLifecycle, base::LogComponent::named(componentTag), message);
}

}  // namespace quarnel::agent_device::internal
