// Where the Android SDK tools are on this machine, and two device facts (screen size, stable
// insets) of the device with a given serial. Nothing is cached: every call looks again, so a tool
// installed while the application runs is found at the next call.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarnel::platform {

class ProcessRunner;

struct PixelSize {
  double width = 0;
  double height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The screen and its stable system-bar insets, all in device pixels, in this field order.
struct StableInsetsPayload {
  double widthPx = 0, heightPx = 0, topPx = 0, bottomPx = 0, leftPx = 0, rightPx = 0;
  bool operator==(const StableInsetsPayload&) const = default;
};

// The measuring operations run their tool through the process runner's worker and wait for
// it: callers are engine or service threads, never the main loop. None of them throws; the
// empty result stands for every failure (tool missing, non-zero exit, unreadable output).
struct ADBLocator {
  using StableInsetsPayload = platform::StableInsetsPayload;

  // ~/Android/Sdk/platform-tools/adb, /usr/local/bin/adb, /usr/bin/adb, in that order, with the
  // home folder read at the time of the call; no environment variable or search path counts.
  // $QUARNEL_ADB_PATH, when set and not empty, is the only candidate: a test seam that points
  // tests at a stand-in (or at nothing) so that no real system tool is ever started by accident.
  static std::vector<std::string> adbCandidates();
  // The same for the emulator tool (~/Android/Sdk/emulator/emulator, then emulator in
  // /usr/local/bin and /usr/bin); test seam $QUARNEL_EMULATOR_PATH.
  static std::vector<std::string> emulatorCandidates();
  // The first candidate at which anything exists (a file or a folder; executability is not
  // tested), in the order given.
  static std::optional<std::string> firstExistingPath(const std::vector<std::string>& candidates);
  static std::optional<std::string> adbPath();
  static std::optional<std::string> emulatorPath();
  // Two folders above the adb found, when that folder exists; else ~/Android/Sdk when it exists.
  static std::optional<std::string> androidSDKRoot();
  // "<project>/gradlew" when anything exists there.
  static std::optional<std::string> gradlewPath(const std::string& projectFolder);
  // Nothing when both tools are found; else the messages for the missing ones, adb first.
  static std::optional<std::vector<std::string>> missingToolMessage();
  // The AVD names "emulator -list-avds" prints, trimmed of spaces and tabs, empty lines
  // dropped, in output order; empty when the emulator is missing or fails.
  static std::vector<std::string> listAVDs(const ProcessRunner& runner);
  // Former name of listAVDs, kept for the callers that still use it.
  static std::vector<std::string> listDevices(const ProcessRunner& runner) { return listAVDs(runner); }
  // "adb -s <serial> shell wm size": the first line with two numbers joined by x. Without a
  // serial adb's default device answers, which adb refuses while two devices are attached.
  static std::optional<PixelSize> screenSize(const ProcessRunner& runner,
                                             const std::optional<std::string>& serial = std::nullopt);
  // The screen size plus the stable system-bar insets from "adb -s <serial> shell dumpsys window".
  static std::optional<StableInsetsPayload> stableInsets(const ProcessRunner& runner,
                                                         const std::optional<std::string>& serial = std::nullopt);

  // Parsing of the two answers, apart from running adb.
  static std::optional<PixelSize> parseScreenSize(const std::string& wmSizeOutput);
  static std::optional<StableInsetsPayload> parseStableInsets(const std::string& dumpsysWindowOutput, PixelSize size);
};

}  // namespace quarnel::platform
