// Edits an Android Virtual Device's "config.ini" so its emulator starts without a device frame.
#pragma once

#include <optional>
#include <string>

namespace quarnel::platform {

struct AVDConfig {
  // $ANDROID_AVD_HOME when set and not empty, else ~/.android/avd.
  static std::string avdHome();
  // "<avd home>/<name>.avd/config.ini" when that file exists.
  static std::optional<std::string> configPath(const std::string& avdName);
  // Disables the skin lines and sets "showDeviceFrame=no", writing the file atomically only
  // when something changed. True when the configuration hides the frame afterwards.
  static bool ensureDeviceFrameHidden(const std::string& avdName);
};

}  // namespace quarnel::platform
