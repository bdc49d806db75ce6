/*
 * Wraps one adb screencap run in a callable that yields the PNG bytes or nothing.
 */
#include "testing/android/screencap_source.hpp"

#include "app/platform/process_runner.hpp"

namespace quarnel::testing {

injection::ScreenImageSource adbScreencapSource(const platform::ProcessRunner& runner, std::string serial) {
  return [&runner, serial = std::move(serial)]() -> std::optional<injection::ScreenImage> {
    auto result = runner.runCommand("adb", {"-s", serial, "exec-out", "screencap", "-p"});
    // The signature test turns away output that isn't a PNG even when adb exits with 0.
    if (result.exitCode != 0 || !result.stdoutData || !result.stdoutData->starts_with("\x89PNG\r\n\x1a\n"))
      return std::nullopt;
    return injection::ScreenImage(result.stdoutData->begin(), result.stdoutData->end());
  };
}

}  // namespace quarnel::testing
