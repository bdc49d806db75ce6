// The fixed tool paths the device commands name. Each can be replaced through an environment
// variable, so a test points them at a stand-in and never starts a real system tool.
#pragma once

#include <string>

namespace quarnel::platform {

// "/usr/bin/xcrun", or $QUARNEL_XCRUN_PATH when set and not empty.
std::string xcrunPath();
// Whether xcrunPath() names a tool that can be run. On macOS the system's xcrun is always there
// (without the Xcode tools it answers with its own error); elsewhere it exists only as a stand-in
// named by $QUARNEL_XCRUN_PATH, so callers answer without starting a process when it does not.
bool xcrunAvailable();
// "/usr/bin/pgrep", or $QUARNEL_PGREP_PATH.
std::string pgrepPath();
// "/usr/bin/pkill", or $QUARNEL_PKILL_PATH.
std::string pkillPath();
// "/bin/chmod", or $QUARNEL_CHMOD_PATH.
std::string chmodPath();

}  // namespace quarnel::platform
