#include "testing/android/android_standin.hpp"

#include <signal.h>
#include <unistd.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/android/standin_device.hpp"

extern char** environ;

namespace quarnel::testing {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Unset gives nullopt, which differs from set but empty; restore needs that to unset the variable
// again. The value is copied because a later setenv may invalidate the pointer.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

// Read afresh at each call, so it follows the HOME in force at that moment.
fs::path home() { return variable("HOME").value_or("/nonexistent"); }

void link(const fs::path& target, const fs::path& at) {
  fs::create_directories(at.parent_path());
  // create_symlink fails when the name exists. Removing a symlink leaves its target alone.
  fs::remove(at);
  fs::create_symlink(target, at);
}

}  // namespace

fs::path AndroidStandIn::binaryFolder() { return QUARNEL_ANDROID_STANDIN_BIN; }

void AndroidStandIn::slowDownDeviceListing(std::chrono::milliseconds delay) const {
  std::ofstream(state_ / "adb-devices-delay-ms") << delay.count();
}

AndroidStandIn::AndroidStandIn() {
  static std::atomic<int> counter{0};
  // The pid separates test processes and the counter separates instances within one:
  // quarnel-android-4242-0, then quarnel-android-4242-1.
  state_ = fs::temp_directory_path() /
           ("quarnel-android-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Pids are reused, so a folder of this name may be left from an earlier run.
  fs::remove_all(state_);
  fs::create_directories(state_ / "devices");
  // Both values must be saved before the setenv calls below, or the destructor would restore the
  // changed ones.
  savedPath_ = variable("PATH");
  savedStateVariable_ = variable("QUARNEL_ANDROID_STANDIN_DIR");
  setenv("QUARNEL_ANDROID_STANDIN_DIR", state_.c_str(), 1);
  setenv("PATH", (binaryFolder().string() + ":" + savedPath_.value_or("/usr/bin:/bin")).c_str(), 1);
  auto sdk = home() / "Android/Sdk";
  link(binaryFolder() / "adb", sdk / "platform-tools/adb");
  link(binaryFolder() / "emulator", sdk / "emulator/emulator");
}

AndroidStandIn::~AndroidStandIn() {
  std::error_code error;
  for (fs::directory_iterator it(state_ / "devices", error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".json") continue;
    auto record = android::readJsonFile(it->path());
    int pid = record.is_object() ? record.value("pid", 0) : 0;
    // Devices made by addRunningDevice carry the test's own pid; killing that would end the test
    // run.
    if (pid > 0 && pid != ::getpid()) ::kill(pid, SIGKILL);
    // Port forwards left by a test: their feeders would otherwise wait for the device's end.
    if (record.is_object() && record.contains("forwards"))
      for (const auto& forward : record["forwards"]) ::kill(forward.value("pid", 0), SIGKILL);
  }
  // Also reaches emulators that have no device record, which the loop above can't find.
  for (int pid : startedProcesses_) ::kill(pid, SIGKILL);
  restore("PATH", savedPath_);
  restore("QUARNEL_ANDROID_STANDIN_DIR", savedStateVariable_);
  fs::remove_all(state_, error);
}

std::string AndroidStandIn::uniqueAVDName(const std::string& stem) {
  static std::atomic<int> counter{0};
  return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

void AndroidStandIn::defineAVD(const std::string& name, const json& behaviour) {
  const char* avdHomeVariable = std::getenv("ANDROID_AVD_HOME");
  fs::path avdHome = avdHomeVariable && *avdHomeVariable ? fs::path(avdHomeVariable) : home() / ".android/avd";
  fs::create_directories(avdHome / (name + ".avd"));
  std::ofstream(avdHome / (name + ".ini")) << "avd.ini.encoding=UTF-8\npath=" << (avdHome / (name + ".avd")).string() << "\n";
  std::ofstream(avdHome / (name + ".avd") / "config.ini")
      << "hw.lcd.width=1080\nhw.lcd.height=2400\nskin.name=pixel_7\nskin.path=/sdk/skins/pixel_7\nshowDeviceFrame=yes\n";
  android::writeJsonFile(state_ / "avds" / (name + ".json"), behaviour);
}

std::string AndroidStandIn::writeScenario(const std::string& fileName, const json& scenario) {
  auto path = state_ / fileName;
  std::ofstream(path) << scenario.dump(2);
  return path.string();
}

std::string AndroidStandIn::addRunningDevice(const std::string& avdName) {
  android::StateLock lock;
  return android::registerDevice(avdName, ::getpid());
}

std::vector<std::string> AndroidStandIn::inputLog(const std::string& serial) const {
  std::vector<std::string> log;
  for (const auto& command : shellCommands(serial)) {
    // Exact sizes decide: {"input", "tap", "540", "1200"} gives "tap" without its coordinates, and
    // {"input", "text", "hi"} gives "text hi".
    if (command.size() == 4 && command[0] == "input" && command[1] == "tap") log.push_back("tap");
    if (command.size() == 3 && command[0] == "input" && command[1] == "text") log.push_back("text " + command[2]);
  }
  return log;
}

std::vector<std::vector<std::string>> AndroidStandIn::shellCommands(const std::string& serial, bool clear) const {
  std::vector<std::vector<std::string>> commands;
  {
    // The inner scope releases this lock before clearLog takes its own.
    android::StateLock lock;
    std::ifstream log(android::deviceLogPath(serial));
    for (std::string line; std::getline(log, line);) {
      auto entry = json::parse(line);
      if (entry.contains("argv")) commands.push_back(entry["argv"].get<std::vector<std::string>>());
    }
  }
  if (clear) clearLog(serial);
  return commands;
}

std::vector<std::string> AndroidStandIn::screencaps(const std::string& serial) const {
  android::StateLock lock;
  std::vector<std::string> screens;
  std::ifstream log(android::deviceLogPath(serial));
  for (std::string line; std::getline(log, line);) {
    auto entry = json::parse(line);
    // A browser device's captures appear here as "browser", the value adb logs for them.
    if (entry.contains("screencap")) screens.push_back(entry["screencap"].get<std::string>());
  }
  return screens;
}

json AndroidStandIn::deviceState(const std::string& serial) const {
  android::StateLock lock;
  return android::readJsonFile(android::deviceRecordPath(serial));
}

void AndroidStandIn::clearLog(const std::string& serial) const {
  android::StateLock lock;
  std::ofstream(android::deviceLogPath(serial), std::ios::trunc);
}

}  // namespace quarnel::testing

namespace quarnel::testing {

int AndroidStandIn::startEmulatorProcess(const std::string& avdName) {
  auto tool = (home() / "Android/Sdk/emulator/emulator").string();
  std::vector<std::string> args{tool, "-avd", avdName, "-no-snapshot", "-no-window"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Nothing is recorded for a failed start, so the destructor has no pid to kill; the caller gets
  // -1.
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  startedProcesses_.push_back(pid);
  // Collects the exit status, so an ended emulator doesn't stay a zombie that still looks alive to
  // a pid check. The thread may outlive this object and so holds only a copy of the pid.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

std::optional<std::string> AndroidStandIn::waitForDevice(const std::string& avdName) const {
  // 500 attempts with 20 ms between them make about 10 s.
  for (int attempt = 0; attempt < 500; ++attempt) {
    {
      // Released before the sleep, because the emulator needs the same lock to register its
      // device.
      android::StateLock lock;
      for (const auto& serial : android::liveSerials())
        if (android::readJsonFile(android::deviceRecordPath(serial)).value("avdName", std::string()) == avdName)
          return serial;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace quarnel::testing
