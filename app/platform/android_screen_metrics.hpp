// The Android device's screen size and stable system-bar insets, read from the device with
// the given serial (adb's default device only when none is given: with two emulators running
// adb refuses a command without a serial). The insets come, in order of preference, from the window manager's visible inset
// sources (status bar, navigation bar, display cutout, each with its side), from its
// stable-insets line, and from its stable frame line. All values are device pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/adb_locator.hpp"

namespace quarnel::platform {

struct AndroidScreenMetrics {
  // The first candidate at which anything exists (file or folder), in the order given.
  static std::optional<std::string> firstExistingPath(const std::vector<std::string>& candidates);

  // "adb [-s <serial>] shell wm size"; nothing when adb is missing, exits non-zero or prints
  // no size.
  static std::optional<PixelSize> screenSize(const ProcessRunner& runner,
                                             const std::optional<std::string>& serial = std::nullopt);
  // The size query, then "adb [-s <serial>] shell dumpsys window"; nothing when either fails
  // or the dump holds none of the three forms. A failed size query starts no dump.
  static std::optional<StableInsetsPayload> stableInsets(const ProcessRunner& runner,
                                                         const std::optional<std::string>& serial = std::nullopt);

  // Reading of "dumpsys window" apart from running adb; `size` is the screen from screenSize.
  static std::optional<StableInsetsPayload> parseStableInsets(const std::string& dumpsysWindowOutput, PixelSize size);
};

}  // namespace quarnel::platform
