// Whether a starving stream's device itself is frozen or only its video: one screenshot taken
// through the device's own tool, off the main loop, its outcome written to the diagnostic log.
// A simulator (its UDID) is shot through simctl, an emulator (its AVD name) through adb's
// screencap, the same question asked of the device this platform streams.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/executor.hpp"

namespace quarnel::base {
class SerialQueue;
}
namespace quarnel::platform {
class EmulatorLifecycleManager;
class ProcessRunner;
}  // namespace quarnel::platform

namespace quarnel::platform::direct_stream {

class DeviceFreezeProbe {
 public:
  static constexpr std::chrono::seconds kLimit{10};

  // `runner` and `emulators` must outlive the probe; `done` runs on `mainExecutor`.
  DeviceFreezeProbe(const ProcessRunner& runner, EmulatorLifecycleManager& emulators, base::Executor& mainExecutor);
  // Waits for a probe in progress.
  ~DeviceFreezeProbe();
  DeviceFreezeProbe(const DeviceFreezeProbe&) = delete;
  DeviceFreezeProbe& operator=(const DeviceFreezeProbe&) = delete;

  // Main executor; returns at once. `targetKey` is the bound target's key.
  void probe(const std::string& targetKey, std::function<void()> done);

  // A simulator's key: a UDID, 36 characters with dashes.
  static bool isSimulatorKey(const std::string& targetKey);
  // The diagnostic of one screenshot: "FAILED exit=<status> in <ms>ms", or "SUCCEEDED in <ms>ms
  // (<size> bytes — outage is video-stream-specific)".
  static std::string outcomeText(int exitCode, long long milliseconds, std::uintmax_t bytes);

 private:
  std::string screenshot(const std::string& targetKey) const;

  const ProcessRunner& runner_;
  EmulatorLifecycleManager& emulators_;
  base::Executor& main_;
  std::unique_ptr<base::SerialQueue> queue_;
};

}  // namespace quarnel::platform::direct_stream
