// The real process runner the platform's tests start their stand-in tools with: one for the
// whole test program, as it keeps no state between runs. Test support only.
#pragma once

#include "app/platform/process_runner.hpp"

namespace quarnel::platform {

inline const ProcessRunner testRunner;

}  // namespace quarnel::platform
