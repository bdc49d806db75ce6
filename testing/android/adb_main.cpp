// Stand-in `adb`: answers the command lines the application sends, in the real tool's output
// formats, against the scriptable devices of the stand-in state folder. Anything it does not
// know fails loudly, so a wrong command line never passes unnoticed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "testing/android/standin_device.hpp"

using namespace quarnel::testing::android;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

int fail(const std::string& message, int status = 1) {
  std::cerr << message << "\n";
  return status;
}

std::string join(const std::vector<std::string>& words, std::size_t from) {
  std::string line;
  for (std::size_t i = from; i < words.size(); ++i) line += (i > from ? " " : "") + words[i];
  return line;
}

int run(std::vector<std::string> args) {
  StateLock lock;
  std::optional<std::string> serial;
  if (args.size() >= 2 && args[0] == "-s") {
    serial = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return fail("adb: no command given");
  auto live = liveSerials();
  if (args[0] == "devices" && args.size() == 1) {
    std::cout << "List of devices attached\n";
    for (const auto& each : live) std::cout << each << "\tdevice\n";
    std::cout << "\n";
    return 0;
  }
  if (!serial) {
    if (live.empty()) return fail("adb: no devices/emulators found");
    if (live.size() > 1) return fail("adb: more than one device/emulator");
    serial = live.front();
  } else if (std::find(live.begin(), live.end(), *serial) == live.end()) {
    return fail("adb: device '" + *serial + "' not found");
  }
  auto device = readJsonFile(deviceRecordPath(*serial));
  const auto& command = args[0];

  if (command == "shell" && args.size() >= 2) {
    auto outcome = runDeviceShell(*serial, join(args, 1));
    std::cout << outcome.out;
    std::cerr << outcome.err;
    return outcome.status;
  }
  appendLog(*serial, {{"adb", args}});
  if (command == "get-state" && args.size() == 1) {
    std::cout << "device\n";
    return 0;
  }
  if (command == "emu" && args.size() == 3 && args[1] == "avd" && args[2] == "name") {
    std::cout << device.value("avdName", std::string()) << "\r\nOK\r\n";
    return 0;
  }
  if (command == "emu" && args.size() == 2 && args[1] == "kill") {
    std::cout << "OK: killing emulator, bye bye\r\nOK\r\n";
    if (!device["behaviour"].value("ignoreQuit", false)) ::kill(device.value("pid", 0), SIGUSR1);
    return 0;
  }
  if (command == "exec-out" && args.size() == 3 && args[1] == "screencap" && args[2] == "-p") {
    // The renderer is a program of its own; the lock is released as this image is replaced.
    auto helper = fs::read_symlink("/proc/self/exe").parent_path() / "standin-screencap";
    std::cout.flush();
    ::execl(helper.c_str(), helper.c_str(), serial->c_str(), static_cast<char*>(nullptr));
    return fail("stand-in adb: cannot run " + helper.string());
  }
  if (command == "install" && (args.size() == 2 || (args.size() == 3 && args[1] == "-r"))) {
    const auto& apk = args.back();
    std::error_code error;
    if (!fs::is_regular_file(apk, error)) return fail("adb: failed to stat " + apk + ": No such file or directory");
    auto package = readJsonFile(apk).value("package", std::string());
    if (package.empty()) return fail("adb: failed to install " + apk + ": Failure [INSTALL_FAILED_INVALID_APK]");
    device["installed"].push_back(package);
    writeJsonFile(deviceRecordPath(*serial), device);
    std::cout << "Performing Streamed Install\nSuccess\n";
    return 0;
  }
  if (command == "uninstall" && args.size() == 2) {
    auto& installed = device["installed"];
    auto found = std::find(installed.begin(), installed.end(), args[1]);
    if (found == installed.end()) {
      std::cout << "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
      return 1;
    }
    installed.erase(found);
    writeJsonFile(deviceRecordPath(*serial), device);
    std::cout << "Success\n";
    return 0;
  }
  if (command == "forward" && args.size() == 3 && args[1].starts_with("tcp:")) return 0;
  if (command == "forward" && args.size() == 3 && args[1] == "--remove") return 0;
  if (command == "push" && args.size() == 3) {
    std::error_code error;
    if (!fs::is_regular_file(args[1], error)) return fail("adb: error: cannot stat '" + args[1] + "': No such file or directory");
    std::cout << args[1] << ": 1 file pushed, 0 skipped.\n";
    return 0;
  }
  return fail("adb: unknown command " + join(args, 0));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    return fail(std::string("stand-in adb: ") + error.what(), 2);
  }
}
