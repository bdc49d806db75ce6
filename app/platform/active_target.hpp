// The device a window drives: its kind, its key (UDID or AVD name) and the name to show.
#pragma once

#include <string>

namespace quarnel::platform {

struct ActiveTarget {
  // An iOS simulator, a physical iPhone, an Android emulator.
  enum class Kind { simulator, physicalDevice, androidEmulator };
  Kind kind;
  std::string key;
  std::string deviceName;
  bool operator==(const ActiveTarget&) const = default;
};

}  // namespace quarnel::platform
