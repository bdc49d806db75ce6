// Stand-in Android emulator tool: "-list-avds" lists the AVDs of the AVD folder, and
// "-avd NAME -no-snapshot -no-window" stays alive as a device of the stand-in state until it
// is asked to quit ("adb emu kill") or signalled, unless the AVD's behaviour says to ignore it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "testing/android/standin_device.hpp"
#include "testing/browser_device/browser_device.hpp"

using namespace quarnel::testing::android;
namespace fs = std::filesystem;

namespace {


fs::path avdHome() {
  if (const char* home = std::getenv("ANDROID_AVD_HOME"); home && *home) return home;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / ".android" / "avd";
}

int listAvds() {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(avdHome(), error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".ini") names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  for (const auto& name : names) std::cout << name << "\n";
  return 0;
}

// The browser behind a device whose scenario is a browser one, started outside the lock (it
// takes a while) and handed to the device record once its page is sized and the start
// package open: until then the device reports itself as still booting.
std::unique_ptr<quarnel::testing::browser::BrowserDevice> startBrowser(const std::string& serial) {
  namespace browser = quarnel::testing::browser;
  nlohmann::json scenario;
  {
    StateLock lock;
    scenario = scenarioOf(readJsonFile(deviceRecordPath(serial)));
  }
  if (!browser::isBrowserScenario(scenario)) return nullptr;
  std::unique_ptr<browser::BrowserDevice> started;
  try {
    started = std::make_unique<browser::BrowserDevice>(serial, scenario);
    StateLock lock;
    auto device = readJsonFile(deviceRecordPath(serial));
    device["browser"] = started->record();
    if (scenario.contains("startPackage")) {
      auto package = scenario["startPackage"].get<std::string>();
      browser::PageSession(device).navigate(scenario.at("packages").at(package).at("url").get<std::string>());
      device["foregroundPackage"] = package;
    }
    writeJsonFile(deviceRecordPath(serial), device);
  } catch (...) {
    StateLock lock;
    std::error_code error;
    fs::remove(deviceRecordPath(serial), error);
    throw;
  }
  return started;
}

int runDevice(const std::string& avdName) {
  std::error_code error;
  if (!fs::exists(avdHome() / (avdName + ".ini"), error)) {
    std::cerr << "PANIC: Unknown AVD name [" << avdName << "], use -list-avds to see valid list.\n";
    return 1;
  }
  nlohmann::json behaviour;
  std::string serial;
  {
    StateLock lock;
    behaviour = readJsonFile(avdConfigPath(avdName));
    serial = registerDevice(avdName, ::getpid());
  }
  auto browser = startBrowser(serial);
  bool ignoreQuit = behaviour.is_object() && behaviour.value("ignoreQuit", false);
  bool ignoreTerm = behaviour.is_object() && behaviour.value("ignoreTerm", false);
  // Wait for the signals that end the device; the ignored ones are never delivered.
  sigset_t awaited;
  sigemptyset(&awaited);
  if (!ignoreQuit) sigaddset(&awaited, SIGUSR1);
  if (!ignoreTerm) {
    sigaddset(&awaited, SIGTERM);
    sigaddset(&awaited, SIGINT);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : {SIGUSR1, SIGTERM, SIGINT}) sigaddset(&blocked, signal);
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  int received = 0;
  while (sigwait(&awaited, &received) != 0 || !sigismember(&awaited, received)) {
  }
  StateLock lock;
  fs::remove(deviceRecordPath(serial), error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args == std::vector<std::string>{"-list-avds"}) return listAvds();
    if (args.size() == 4 && args[0] == "-avd" && args[2] == "-no-snapshot" && args[3] == "-no-window")
      return runDevice(args[1]);
  } catch (const std::exception& error) {
    std::cerr << "stand-in emulator: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "stand-in emulator: unsupported arguments:";
  for (const auto& arg : args) std::cerr << " " << arg;
  std::cerr << "\n";
  return 2;
}
