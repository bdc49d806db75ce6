/*
 * Takes one screenshot of a device with a command-line tool and logs how that went. A probe is
 * posted to a serial queue, where the shape of the key picks the simulator or the emulator path,
 * and the completion then goes back to the main executor. Both paths limit the command's run time
 * and end in a single line of text, so failures are logged rather than thrown.
 */
#include "app/platform/direct_stream/device_freeze_probe.hpp"

#include <chrono>
#include <system_error>

#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/data_roots.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::platform::direct_stream {

namespace fs = std::filesystem;

DeviceFreezeProbe::DeviceFreezeProbe(const ProcessRunner& runner, EmulatorLifecycleManager& emulators,
                                     base::Executor& mainExecutor)
    : runner_(runner), emulators_(emulators), main_(mainExecutor),
      queue_(std::make_unique<base::SerialQueue>("freeze-probe")) {}

DeviceFreezeProbe::~DeviceFreezeProbe() = default;

bool DeviceFreezeProbe::isSimulatorKey(const std::string& targetKey) {
  // Only the length and the presence of a dash are tested; the characters themselves are not
  // parsed.
  return targetKey.size() == 36 && targetKey.find('-') != std::string::npos;
}

std::string DeviceFreezeProbe::outcomeText(int exitCode, long long milliseconds, std::uintmax_t bytes) {
  // A tool that exits with 0 but delivers no bytes counts as failed, which reads "FAILED exit=0 in
  // 5ms".
  if (exitCode != 0 || bytes < 1)
    return "FAILED exit=" + std::to_string(exitCode) + " in " + std::to_string(milliseconds) + "ms";
  return "SUCCEEDED in " + std::to_string(milliseconds) + "ms (" + std::to_string(bytes) +
         " bytes \xE2\x80\x94 outage is video-stream-specific)";
}

void DeviceFreezeProbe::probe(const std::string& targetKey, std::function<void()> done) {
  // The key and the completion are captured by value because the caller has returned by the time
  // the task runs. The outcome is logged before the completion is posted, so the completion can
  // rely on the line being there.
  queue_->post([this, targetKey, done = std::move(done)]() mutable {
    diagnose(DiagnosticLevel::warning, LogCategory::DirectStream, "[FreezeProbe] " + screenshot(targetKey));
    main_.post(std::move(done));
  });
}

std::string DeviceFreezeProbe::screenshot(const std::string& targetKey) const {
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  };
  if (isSimulatorKey(targetKey)) {
    const fs::path file = base::userTemporaryDirectory() / "quarnel-freeze-probe.png";
    std::error_code ignored;
    // A file left by an earlier run would otherwise have its size reported as this screenshot's.
    fs::remove(file, ignored);
    // The lambda gathers the early returns so that every outcome passes the removal below.
    auto outcome = [&]() -> std::string {
      auto result =
          runner_.runCommandWithin(xcrunPath(), {"simctl", "io", targetKey, "screenshot", file.string()}, kLimit);
      if (result.exitCode == -1) return "could not spawn simctl: " + result.stderrText;
      if (result.timedOut) return "simctl screenshot did not end within 10s";
      const auto size = fs::file_size(file, ignored);
      // When the size cannot be read, file_size returns the largest possible value, so the error
      // code is checked and 0 is used instead.
      return outcomeText(result.exitCode, elapsed(), ignored ? 0 : size);
    }();
    // Whatever came of it: a screenshot stopped half-way leaves a partial file behind too.
    fs::remove(file, ignored);
    return outcome;
  }
  // An emulator: its screen through adb, as the engine reads it when it looks itself.
  auto adb = ADBLocator::adbPath();
  // Without adb there is no lookup, so a serial implies that adb was found and can be dereferenced
  // below.
  auto serial = adb ? emulators_.serialForAVD(targetKey) : std::nullopt;
  if (!serial) return "no adb serial for emulator " + targetKey;
  auto result = runner_.runCommandWithin(*adb, {"-s", *serial, "exec-out", "screencap", "-p"}, kLimit);
  if (result.exitCode == -1) return "could not spawn adb: " + result.stderrText;
  if (result.timedOut) return "adb screencap did not end within 10s";
  return outcomeText(result.exitCode, elapsed(), result.stdoutData ? result.stdoutData->size() : 0);
}

}  // namespace quarnel::platform::direct_stream
