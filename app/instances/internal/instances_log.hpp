// Diagnostics of the coordination layer. The layer tags its lines Auth, Storage, Debug or API;
// the shared tag list does not carry the last three yet, so they map onto the nearest tag here,
// in one place, until it does.
#pragma once

#include <string_view>

#include "base/log.hpp"

namespace quarnel::instances::internal {

enum class InstancesLogTag { Auth, Storage, Debug, API };

inline base::LogTag sharedTag(InstancesLogTag tag) {
  switch (tag) {
    case InstancesLogTag::Auth:
    case InstancesLogTag::Storage:
    case InstancesLogTag::Debug:
    case InstancesLogTag::API:
      break;
  }
  return base::LogTag::Auth;
}

inline void instancesLog(base::LogLevel level, InstancesLogTag tag, std::string_view message) {
  base::log(level, sharedTag(tag), message);
}

}  // namespace quarnel::instances::internal
