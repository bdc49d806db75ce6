// The kinds of device a window can drive, and the device a window drives: its kind, its key
// (UDID or AVD name) and the name to show.
#pragma once

#include <string>

namespace quarnel::platform {

// An iOS simulator, a physical iPhone, an Android emulator. The injector's identity, the
// agent's target and the active target all name their device by this one kind.
enum class DeviceKind { simulator, device, emulator };

struct ActiveTarget {
  using Kind = DeviceKind;
  Kind kind;
  std::string key;
  std::string deviceName;
  bool operator==(const ActiveTarget&) const = default;
};

}  // namespace quarnel::platform
