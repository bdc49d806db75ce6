// Sets up the stand-in Android tools for one test: a fresh state folder, `adb` and `emulator`
// first on PATH and in the SDK folder of the (temporary) home where the tool locator looks,
// AVD definitions, running devices and the log of what each device received. Create it after
// a TemporaryHome; it restores PATH and ends every emulator it started when destroyed.
// What a scenario can show (icons, screens that change after a number of captures) is told in
// standin_device.hpp (a scenario of kind "browser" shows a page in headless Chromium instead,
// see testing/browser_device/browser_device.hpp); screencap_source.hpp backs an engine's fresh screenshots with the device.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarnel::testing {

class AndroidStandIn {
 public:
  AndroidStandIn();
  ~AndroidStandIn();
  AndroidStandIn(const AndroidStandIn&) = delete;
  AndroidStandIn& operator=(const AndroidStandIn&) = delete;

  static std::filesystem::path binaryFolder();  // where the built stand-ins are
  const std::filesystem::path& stateFolder() const { return state_; }

  // Defines an AVD (its .ini and config.ini in the AVD folder) with the stand-in behaviour:
  // {"bootPolls", "ignoreQuit", "ignoreTerm", "clipboard", "keycombination", "imeList", "scenario"}.
  void defineAVD(const std::string& name, const nlohmann::json& behaviour = nlohmann::json::object());
  // Makes every later `adb devices` take this long to answer.
  void slowDownDeviceListing(std::chrono::milliseconds delay) const;
  // Writes a scenario file and returns its path.
  std::string writeScenario(const std::string& fileName, const nlohmann::json& scenario);
  // A device that is up without an emulator process (owned by the test process itself).
  std::string addRunningDevice(const std::string& avdName);

  // The device command lines received (shell commands after the device shell's parsing),
  // oldest first; with `clear`, the log starts afresh.
  std::vector<std::vector<std::string>> shellCommands(const std::string& serial, bool clear = false) const;
  // What reached the device as input, oldest first: taps as "tap", typed text as "text ...".
  std::vector<std::string> inputLog(const std::string& serial) const;
  nlohmann::json deviceState(const std::string& serial) const;
  // The screen each `screencap` showed, oldest first (cleared with the log).
  std::vector<std::string> screencaps(const std::string& serial) const;
  void clearLog(const std::string& serial) const;

  // Starts the stand-in emulator for the AVD as a process of the test, as if the user or an
  // earlier run had started it; ended (and reaped) when the fixture goes.
  int startEmulatorProcess(const std::string& avdName);
  // Waits (up to 10 s of real time) until a device of the AVD is listed.
  std::optional<std::string> waitForDevice(const std::string& avdName) const;

  // A unique AVD name for this test process: pgrep and pkill see every process on the machine.
  static std::string uniqueAVDName(const std::string& stem);

 private:
  std::filesystem::path state_;
  std::optional<std::string> savedPath_, savedStateVariable_;
  std::vector<int> startedProcesses_;
};

}  // namespace quarnel::testing
