// Diagnostics of the coordination layer. The layer tags its lines Auth, Storage, Debug or API,
// all of them tags of the shared list.
#pragma once

#include <string_view>

#include "base/log.hpp"

namespace quarnel::instances::internal {

using InstancesLogTag = base::LogTag;

inline void instancesLog(base::LogLevel level, InstancesLogTag tag, std::string_view message) {
  base::logMessage(level, tag, message);
}

}  // namespace quarnel::instances::internal
