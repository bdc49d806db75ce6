// A fresh-screenshot hook backed by the stand-in device: each call runs
// `adb -s <serial> exec-out screencap -p` through the product's process runner and hands back
// the PNG it printed, as the command center's `requestFreshScreenshot` expects. A test installs
// it where the active target would install its own:
//   commandCenter.setRequestFreshScreenshot(adbScreencapSource(runner, serial));
// Screens that change after a number of captures (see standin_device.hpp) then change under
// the engine exactly when it looks again.
#pragma once

#include <string>

#include "app/injection/active_target_host.hpp"

namespace quarnel::platform {
class ProcessRunner;
}

namespace quarnel::testing {

// `runner` must outlive the hook. Nothing when adb fails or prints no PNG.
injection::ScreenImageSource adbScreencapSource(const platform::ProcessRunner& runner, std::string serial);

}  // namespace quarnel::testing
