// Diagnostics of the device-agent code: the shared log has no tag of this component's own,
// so lines go under AgentLifecycle and keep the component's tag at the head of the message.
#pragma once

#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quarnel::agent_device::internal {

inline void agentLog(base::LogLevel level, std::string_view componentTag, std::string_view message) {
  std::string line(componentTag);
  line += ' ';
  line += message;
  base::log(level, base::LogTag::AgentLifecycle, line);
}

}  // namespace quarnel::agent_device::internal
