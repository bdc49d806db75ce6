// Where the Android SDK tools are on this machine, and the two device facts read without a
// serial (screen size, stable insets). Nothing is cached: every call looks again.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarnel::platform {

struct PixelSize {
  double width = 0;
  double height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct StableInsetsPayload {
  double widthPx = 0, heightPx = 0, topPx = 0, bottomPx = 0, leftPx = 0, rightPx = 0;
  bool operator==(const StableInsetsPayload&) const = default;
};

struct ADBLocator {
  // The first existing file of: ~/Library/Android/sdk/platform-tools/adb, /usr/local/bin/adb,
  // /opt/homebrew/bin/adb. $QUARNEL_ADB_PATH, when set, is the only candidate (tests use it
  // to point at a stand-in or at nothing).
  static std::optional<std::string> adbPath();
  // The same for the emulator tool (…/sdk/emulator/emulator); override $QUARNEL_EMULATOR_PATH.
  static std::optional<std::string> emulatorPath();
  // Two folders above the adb found, when it exists; else ~/Library/Android/sdk when it exists.
  static std::optional<std::string> androidSDKRoot();
  // "<project>/gradlew" when anything exists there.
  static std::optional<std::string> gradlewPath(const std::string& projectFolder);
  // Nothing when both tools are found; else the messages for the missing ones, adb first.
  static std::optional<std::vector<std::string>> missingToolMessage();
  // The AVD names "emulator -list-avds" prints, trimmed, empty lines dropped, in order.
  static std::vector<std::string> listDevices();
  // "adb shell wm size" of adb's default device: the first line with two numbers joined by x.
  static std::optional<PixelSize> screenSize();
  // The screen size plus the stable system-bar insets from "adb shell dumpsys window".
  static std::optional<StableInsetsPayload> stableInsets();

  // Parsing of the two answers, apart from running adb.
  static std::optional<PixelSize> parseScreenSize(const std::string& wmSizeOutput);
  static std::optional<StableInsetsPayload> parseStableInsets(const std::string& dumpsysWindowOutput, PixelSize size);
};

}  // namespace quarnel::platform
