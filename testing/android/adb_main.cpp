// Stand-in `adb`: answers the command lines the application sends, in the real tool's output
// formats, against the scriptable devices of the stand-in state folder. Anything it does not
// know fails loudly, so a wrong command line never passes unnoticed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "testing/android/standin_device.hpp"
#include "testing/browser_device/browser_device.hpp"

// posix_spawn takes the environment as an argument, so forwardToAbstract passes this on and the
// feeder sees the same variables as this command.
extern char** environ;

using namespace quarnel::testing::android;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Returns the status it is given, so a caller can end with `return fail(...)`. A refused command
// gives 1; main passes 2 for an exception.
int fail(const std::string& message, int status = 1) {
  std::cerr << message << "\n";
  return status;
}

// Adds no quotes, so a word that holds a space can't be told from two words afterwards. With
// `from` 1, {"shell", "input", "tap"} gives "input tap"; a `from` past the end gives an empty
// line.
std::string join(const std::vector<std::string>& words, std::size_t from) {
  std::string line;
  for (std::size_t i = from; i < words.size(); ++i) line += (i > from ? " " : "") + words[i];
  return line;
}

// /proc/self/exe names the real binary even when adb was started through a symlink, such as the
// one in the SDK folder, so the feeder is looked for beside the binary and not beside the link.
fs::path feederPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "scrcpy-feeder"; }

// `forward tcp:0 localabstract:<name>`: a feeder process listens on a free loopback port and
// relays to the device's socket; the port is printed as adb prints it. The feeder outlives
// this command, as adb's own listener does, until the forward is removed.
int forwardToAbstract(const std::string& serial, json& device, const std::string& socketName) {
  const json scrcpy = device["behaviour"].value("scrcpy", json::object());
  if (scrcpy.contains("forwardError")) return fail(scrcpy["forwardError"].get<std::string>());
  // Scripted output replaces the whole forward: no feeder starts, nothing is recorded, and the
  // status is still 0.
  if (scrcpy.contains("forwardOutput")) {
    std::cout << scrcpy["forwardOutput"].get<std::string>();
    return 0;
  }
  int out[2];
  if (::pipe(out) != 0) return fail("adb: error: cannot create a pipe");
  auto tool = feederPath().string();
  std::vector<std::string> words{tool, "forward", serial, std::to_string(device.value("pid", 0)), socketName,
                                 std::to_string(scrcpy.value("closeFirstConnections", 0))};
  // These pointers lead into the strings of `words`, so `words` must not change before the spawn.
  // The null at the end marks where the list stops.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The feeder outlives this command, so it must not keep the caller's streams: a caller that
  // reads adb's output to its end would wait for the feeder too. Only the pipe becomes its
  // standard output.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own keeps signals sent to this command's process group or terminal from
  // ending the feeder.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, with 0 for success.
  int rc = posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  // Reading stops at the newline, because the running feeder may never close its end. This
  // process's own write end had to be closed first: otherwise a feeder that died without printing
  // would leave the read waiting for ever instead of giving end of file.
  std::string port;
  char c;
  while (rc == 0 && ::read(out[0], &c, 1) == 1 && c != '\n') port += c;
  ::close(out[0]);
  if (rc != 0 || port.empty()) return fail("adb: error: cannot bind listener: the feeder did not start");
  // Keyed by the port as text, such as "41234". removeForward and the destructor of AndroidStandIn
  // find the feeder's pid here, so a forward that isn't recorded can't be ended by them.
  device["forwards"][port] = {{"pid", pid}, {"remote", "localabstract:" + socketName}};
  writeJsonFile(deviceRecordPath(serial), device);
  std::cout << port << "\n";
  return 0;
}

// `forward --remove tcp:<port>`: ends the feeder of that forward, when there is one.
void removeForward(const std::string& serial, json& device, const std::string& local) {
  // A removal that matches nothing changes nothing, and run still answers 0. Testing with
  // `contains` also keeps operator[] from adding an empty "forwards" entry.
  if (!local.starts_with("tcp:") || !device.contains("forwards")) return;
  auto port = local.substr(4);
  auto found = device["forwards"].find(port);
  if (found == device["forwards"].end()) return;
  ::kill(found->value("pid", 0), SIGTERM);
  // Erasing makes `found` invalid, so the pid has to be read from it before this.
  device["forwards"].erase(port);
  writeJsonFile(deviceRecordPath(serial), device);
}

// The lock is held for the whole command, so that reading a device record, changing it and writing
// it back is one step. The listing comes first as it needs no device; then the serial is settled,
// and the branches match exact argument counts.
int run(std::vector<std::string> args) {
  StateLock lock;
  std::optional<std::string> serial;
  if (args.size() >= 2 && args[0] == "-s") {
    // Once "-s" and the serial are cut off, args[0] is the command and the counts below leave them
    // out: {"-s", "emulator-5554", "get-state"} becomes {"get-state"}.
    serial = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return fail("adb: no command given");
  auto live = liveSerials();
  if (args[0] == "devices" && args.size() == 1) {
    // A slow adb server, for the checks that the window goes on answering while one lists.
    if (std::ifstream delay(stateRoot() / "adb-devices-delay-ms"); delay) {
      long milliseconds = 0;
      if (delay >> milliseconds && milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::cout << "List of devices attached\n";
    for (const auto& each : live) std::cout << each << "\tdevice\n";
    std::cout << "\n";
    return 0;
  }
  // Without "-s" a single live device is taken; none or several is an error. Below this block
  // `serial` is set and was in the live list.
  if (!serial) {
    if (live.empty()) return fail("adb: no devices/emulators found");
    if (live.size() > 1) return fail("adb: more than one device/emulator");
    serial = live.front();
  } else if (std::find(live.begin(), live.end(), *serial) == live.end()) {
    return fail("adb: device '" + *serial + "' not found");
  }
  // This is a copy in memory: a branch that changes it must call writeJsonFile, or the change is
  // lost when the command ends.
  auto device = readJsonFile(deviceRecordPath(*serial));
  const auto& command = args[0];

  // The stream server: the stand-in's feeder takes this process over, so that ending this
  // adb ends the server, as ending a real `adb shell` does.
  if (command == "shell" && args.size() >= 3 && args[1].starts_with("CLASSPATH=") && args[2] == "app_process") {
    std::vector<std::string> words(args.begin() + 1, args.end());
    // The "argv" key makes the server's command line show up in AndroidStandIn::shellCommands.
    appendLog(*serial, {{"argv", words}});
    auto tool = feederPath().string();
    std::vector<std::string> feederArgs{tool, "server", *serial, std::to_string(device.value("pid", 0))};
    feederArgs.insert(feederArgs.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : feederArgs) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A replaced process image never flushes its streams, so buffered output has to go out first.
    std::cout.flush();
    ::execv(tool.c_str(), argv.data());
    // Reached only when execv failed, since it doesn't return on success.
    return fail("stand-in adb: cannot run " + tool);
  }
  if (command == "shell" && args.size() >= 2) {
    // The words become one command line again, and the exit status of the device command becomes
    // that of adb.
    auto outcome = runDeviceShell(*serial, join(args, 1));
    std::cout << outcome.out;
    std::cerr << outcome.err;
    return outcome.status;
  }
  // Logged under "adb", a key that shellCommands and screencaps pass over. Commands refused at the
  // end of this function are logged too.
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
    // The emulator process waits for SIGUSR1 as its request to quit. With "ignoreQuit" the answer
    // is the same, but no signal is sent.
    if (!device["behaviour"].value("ignoreQuit", false)) ::kill(device.value("pid", 0), SIGUSR1);
    return 0;
  }
  // Must stand before the plain screencap branch, which matches the same arguments and would draw
  // the screen with the other renderer.
  if (command == "exec-out" && args.size() == 3 && args[1] == "screencap" && args[2] == "-p" &&
      quarnel::testing::browser::isBrowserScenario(scenarioOf(device))) {
    auto png = quarnel::testing::browser::browserScreencap(device);
    appendLog(*serial, {{"screencap", "browser"}});
    std::cout.write(png.data(), static_cast<std::streamsize>(png.size()));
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
    // The package file is read as JSON here, and its "package" value is the name that gets
    // installed.
    auto package = readJsonFile(apk).value("package", std::string());
    if (package.empty()) return fail("adb: failed to install " + apk + ": Failure [INSTALL_FAILED_INVALID_APK]");
    device["installed"].push_back(package);
    writeJsonFile(deviceRecordPath(*serial), device);
    std::cout << "Performing Streamed Install\nSuccess\n";
    return 0;
  }
  if (command == "uninstall" && args.size() == 2) {
    // A device without a list yields null here, which iterates as empty, so the search ends in the
    // failure answer.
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
  if (command == "forward" && args.size() == 3 && args[1] == "tcp:0" && args[2].starts_with("localabstract:"))
    return forwardToAbstract(*serial, device, args[2].substr(std::string("localabstract:").size()));
  // Reached by what the tcp:0 branch above did not take: accepted without a feeder or a record, so
  // a later --remove finds nothing to end.
  if (command == "forward" && args.size() == 3 && args[1].starts_with("tcp:")) return 0;
  if (command == "forward" && args.size() == 3 && args[1] == "--remove") {
    removeForward(*serial, device, args[2]);
    return 0;
  }
  if (command == "push" && args.size() == 3) {
    std::error_code error;
    if (!fs::is_regular_file(args[1], error)) return fail("adb: error: cannot stat '" + args[1] + "': No such file or directory");
    const json scrcpy = device["behaviour"].value("scrcpy", json::object());
    if (scrcpy.contains("pushError")) return fail(scrcpy["pushError"].get<std::string>());
    // Only the host path is noted under the device path; the file's content isn't copied.
    device["files"][args[2]] = args[1];
    writeJsonFile(deviceRecordPath(*serial), device);
    std::cout << args[1] << ": 1 file pushed, 0 skipped.\n";
    return 0;
  }
  return fail("adb: unknown command " + join(args, 0));
}

}  // namespace

int main(int argc, char** argv) {
  // Set before run, which may execute a shell command straight away.
  setShellHandler(quarnel::testing::browser::runBrowserShell);
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    return fail(std::string("stand-in adb: ") + error.what(), 2);
  }
}
