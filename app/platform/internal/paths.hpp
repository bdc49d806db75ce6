// Probing the file system for the tools the device services run.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace quarnel::platform::internal {

// Whether anything is at `path`; a path that cannot be looked at counts as nothing, so a probe
// of a candidate folder never throws.
inline bool pathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace quarnel::platform::internal
