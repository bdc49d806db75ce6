/*
 * Resolves each tool's path from an environment variable or a fixed fallback. The environment is
 * read anew on each call, so a variable set between two calls takes effect.
 */
#include "app/platform/tool_paths.hpp"

#include <unistd.h>

#include <cstdlib>

namespace quarnel::platform {
namespace {

std::string overridable(const char* variable, const char* fixed) {
  const char* value = std::getenv(variable);
  // A variable set to an empty text counts as unset.
  return value && *value ? std::string(value) : std::string(fixed);
}

}  // namespace

std::string xcrunPath() { return overridable("QUARNEL_XCRUN_PATH", "/usr/bin/xcrun"); }
bool xcrunAvailable() {
#ifdef __APPLE__
  return true;
#else
  return ::access(xcrunPath().c_str(), X_OK) == 0;
#endif
}
std::string pgrepPath() { return overridable("QUARNEL_PGREP_PATH", "/usr/bin/pgrep"); }
std::string pkillPath() { return overridable("QUARNEL_PKILL_PATH", "/usr/bin/pkill"); }
std::string chmodPath() { return overridable("QUARNEL_CHMOD_PATH", "/bin/chmod"); }

}  // namespace quarnel::platform
