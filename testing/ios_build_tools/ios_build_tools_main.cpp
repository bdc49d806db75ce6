// Stand-in for xcrun (simctl), xcodebuild and open. Reads its answers from the JSON file named
// by QUARNEL_IOS_TOOLS_STATE and appends each call, as a JSON array of the tool's name and its
// arguments, to QUARNEL_IOS_TOOLS_LOG. State keys:
//   "runtimes" (text of `simctl list runtimes`), "runtimesExit"; "devices" (the device list's
//   "devices" object; boot and shutdown change the "state" of a device), "devicesExit";
//   "installExit", "installStderr"; "schemes" (text of `xcodebuild -list`), "listExit";
//   "buildSettings" (text of -showBuildSettings), "settingsExit"; "buildStdout" and
//   "buildStderr" (lists of chunks, written in turn with a flush after each), "buildExit",
//   "appName" and "infoPlist" (the app written into the derived-data products on success).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

fs::path statePath() {
  const char* path = std::getenv("QUARNEL_IOS_TOOLS_STATE");
  return path ? fs::path(path) : fs::path();
}

// A state file that cannot be opened reads as an empty object, so lookups fall back to their
// defaults.
json load() {
  std::ifstream in(statePath());
  if (!in) return json::object();
  return json::parse(in, nullptr, false);
}

// The text goes to a sibling file that then replaces the target by rename, so a tool reading at
// the same moment sees the old state or the new one, not half of either. The process id keeps two
// writers off one temporary file, and the unnamed stream closes at its semicolon, before the
// rename.
void save(const json& state) {
  fs::path target = statePath();
  fs::path temporary = target;
  temporary += ".tmp." + std::to_string(::getpid());
  std::ofstream(temporary) << state.dump(2);
  fs::rename(temporary, target);
}

void logCall(const std::string& tool, const std::vector<std::string>& args) {
  const char* path = std::getenv("QUARNEL_IOS_TOOLS_LOG");
  if (!path) return;
  // The compact dump escapes line breaks inside arguments, so a call stays on one line, as a
  // reader going line by line needs. Append mode keeps the earlier calls.
  json call = json::array({tool});
  for (const auto& a : args) call.push_back(a);
  std::ofstream(path, std::ios::app) << call.dump() << "\n";
}

// A missing key means 0, success, so a state names just the failures it wants.
int exitOf(const json& state, const char* key) { return state.value(key, 0); }

// The pointer leads into the caller's `state`, so a change made through it is part of what save()
// writes later. It must not outlive that object. A device without a "udid" compares as empty text.
json* findDevice(json& state, const std::string& udid) {
  if (!state.contains("devices")) return nullptr;
  for (auto& [runtime, list] : state["devices"].items()) {
    for (auto& device : list) {
      if (device.value("udid", std::string()) == udid) return &device;
    }
  }
  return nullptr;
}

int simctl(const std::vector<std::string>& args) {
  auto state = load();
  // Missing positions read as empty text, so the comparisons below need no size checks of their
  // own.
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (arg(0) == "list" && arg(1) == "runtimes") {
    // A nonzero code replaces the normal answer: the message goes to stderr and stdout stays
    // empty.
    if (int code = exitOf(state, "runtimesExit")) {
      std::cerr << "CoreSimulatorService connection became invalid.\n";
      return code;
    }
    std::cout << state.value("runtimes", std::string());
    return 0;
  }
  if (arg(0) == "list" && arg(1) == "devices" && arg(2) == "--json") {
    if (int code = exitOf(state, "devicesExit")) {
      std::cerr << "Unable to locate device set.\n";
      return code;
    }
    std::cout << json{{"devices", state.value("devices", json::object())}}.dump(2) << "\n";
    return 0;
  }
  if (arg(0) == "shutdown" && arg(1) == "all") {
    if (state.contains("devices")) {
      for (auto& [runtime, list] : state["devices"].items()) {
        for (auto& device : list) device["state"] = "Shutdown";
      }
    }
    save(state);
    return 0;
  }
  // The checks run before the state changes, so a refused boot leaves the file as it was. Their
  // order matters: a device that is already "Booted" and also has "failBoot" exits with 149, not
  // 60.
  if (arg(0) == "boot" && args.size() == 2) {
    json* device = findDevice(state, arg(1));
    if (!device) {
      std::cerr << "Invalid device: " << arg(1) << "\n";
      return 148;
    }
    if (device->value("state", std::string()) == "Booted") {
      std::cerr << "An error was encountered processing the command (domain=com.apple.CoreSimulator.SimError, code=405):\n"
                   "Unable to boot device in current state: Booted\n";
      return 149;
    }
    if (device->value("failBoot", false)) {
      std::cerr << "An error was encountered processing the command (domain=NSPOSIXErrorDomain, code=60):\nOperation timed out\n";
      return 60;
    }
    (*device)["state"] = "Booted";
    save(state);
    return 0;
  }
  if (arg(0) == "uninstall" && args.size() == 3) return 0;  // simctl answers 0 for an app that is not installed
  if (arg(0) == "install" && args.size() == 3) {
    if (int code = exitOf(state, "installExit")) {
      std::cerr << state.value("installStderr", std::string("An error was encountered processing the command\n"));
      return code;
    }
    // The bundle must hold an Info.plist, which a successful build in xcodebuild() below writes. A
    // successful install leaves the state file untouched.
    if (!fs::exists(fs::path(arg(2)) / "Info.plist")) {
      std::cerr << "An error was encountered processing the command (domain=NSPOSIXErrorDomain, code=2):\n"
                   "Failed to install the requested application\n";
      return 2;
    }
    return 0;
  }
  std::cerr << "simctl: unknown subcommand\n";
  return 64;
}

// The first occurrence wins. A flag that is absent, or stands last with nothing after it, gives
// empty text.
std::string valueAfter(const std::vector<std::string>& args, const std::string& flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return {};
}

bool has(const std::vector<std::string>& args, const std::string& word) {
  for (const auto& a : args) {
    if (a == word) return true;
  }
  return false;
}

// Words are matched whole and at any position, so "-showBuildSettings" does not count as "build".
// When several match, listing comes before settings, and settings before building.
int xcodebuild(const std::vector<std::string>& args) {
  auto state = load();
  if (has(args, "-list")) {
    if (int code = exitOf(state, "listExit")) {
      std::cerr << "xcodebuild: error: '" << valueAfter(args, "-project") << "' does not exist.\n";
      return code;
    }
    std::cout << state.value("schemes", std::string());
    return 0;
  }
  if (has(args, "-showBuildSettings")) {
    if (int code = exitOf(state, "settingsExit")) return code;
    std::cout << state.value("buildSettings", std::string());
    return 0;
  }
  if (has(args, "build")) {
    const auto out = state.value("buildStdout", json::array());
    const auto err = state.value("buildStderr", json::array());
    // Takes one chunk from each list per round until the longer runs out. Three stdout chunks and
    // one stderr chunk come out as out 0, err 0, out 1, out 2.
    for (std::size_t i = 0; i < std::max(out.size(), err.size()); ++i) {
      if (i < out.size()) std::cout << out[i].get<std::string>() << std::flush;
      if (i < err.size()) std::cerr << err[i].get<std::string>() << std::flush;
    }
    // The exit code is looked at after the output is written, so a failing build still prints its
    // chunks but leaves no app behind.
    int code = exitOf(state, "buildExit");
    if (code == 0 && state.contains("appName")) {
      fs::path app = fs::path(valueAfter(args, "-derivedDataPath")) / "Build/Products/Debug-iphonesimulator" /
                     state["appName"].get<std::string>();
      fs::create_directories(app);
      std::ofstream(app / "Info.plist") << state.value("infoPlist", std::string());
    }
    return code;
  }
  std::cerr << "xcodebuild: error: unknown invocation\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  // The name the program was started under picks the tool, so one executable can serve under
  // several names: a start as "/x/bin/open" acts as "open".
  std::string tool = fs::path(argv[0]).filename().string();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Logging before the dispatch records rejected calls too. For xcrun the entry keeps the word
  // "simctl", which is stripped before simctl() sees the arguments.
  logCall(tool, args);
  if (tool == "xcrun") {
    if (!args.empty() && args[0] == "simctl") return simctl(std::vector<std::string>(args.begin() + 1, args.end()));
    std::cerr << "xcrun: error: unable to find utility\n";
    return 72;
  }
  if (tool == "xcodebuild") return xcodebuild(args);
  if (tool == "open") return 0;
  return 64;
}
