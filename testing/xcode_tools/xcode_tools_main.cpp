// Stand-in `xcrun` for the device agent's tools: `simctl install` and `devicectl` (list, pair,
// install, process terminate). It reads its script from $QUARNEL_XCODE_TOOLS_DIR/script.json
// and appends every invocation's arguments, one JSON array a line, to invocations.jsonl.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string folder() {
  const char* dir = std::getenv("QUARNEL_XCODE_TOOLS_DIR");
  return dir ? dir : ".";
}

nlohmann::json script() {
  std::ifstream in(folder() + "/script.json");
  if (!in) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(in, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

// The exit status for one kind of call: the next of the scripted list, else the last one,
// else 0. Consumed entries are counted in <kind>.count.
int exitFor(const nlohmann::json& script, const std::string& kind) {
  auto list = script.value(kind, nlohmann::json::array());
  if (!list.is_array() || list.empty()) return 0;
  std::string counter = folder() + "/" + kind + ".count";
  int used = 0;
  std::ifstream(counter) >> used;
  std::ofstream(counter) << used + 1;
  auto index = std::min<std::size_t>(static_cast<std::size_t>(used), list.size() - 1);
  return list[index].get<int>();
}

std::string withPid(std::string line) {
  auto at = line.find("{pid}");
  if (at != std::string::npos) line.replace(at, 5, std::to_string(::getpid()));
  return line;
}

// Behaves like `xcodebuild test-without-building` running the agent's UI test: prints the
// scripted lines of this launch (the n-th entry of "runners", the last one repeated), then
// exits after "exitAfterMs" with "exitCode", or stays alive like a test runner (at most a
// minute, so a forgotten one never lingers).
int runTestRunner(const nlohmann::json& script) {
  auto runners = script.value("runners", nlohmann::json::array());
  std::string counter = folder() + "/runners.count";
  int used = 0;
  std::ifstream(counter) >> used;
  std::ofstream(counter) << used + 1;
  nlohmann::json runner = runners.empty() ? nlohmann::json::object()
                                          : runners[std::min<std::size_t>(used, runners.size() - 1)];
  for (const auto& line : runner.value("stdout", nlohmann::json::array())) {
    std::cout << withPid(line.get<std::string>()) << std::endl;
    ::usleep(20000);
  }
  for (const auto& line : runner.value("stderr", nlohmann::json::array())) {
    std::cerr << withPid(line.get<std::string>()) << std::endl;
  }
  if (runner.contains("exitAfterMs")) {
    ::usleep(runner["exitAfterMs"].get<int>() * 1000);
    return runner.value("exitCode", 0);
  }
  for (int i = 0; i < 600; ++i) ::usleep(100000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::ofstream(folder() + "/invocations.jsonl", std::ios::app) << nlohmann::json(args).dump() << "\n";
  auto s = script();
  auto at = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (at(0) == "simctl" && at(1) == "install") return exitFor(s, "simctlInstall");
  if (at(0) == "xcodebuild" && at(1) == "test-without-building") return runTestRunner(s);
  if (at(0) != "devicectl") {
    std::cerr << "xcrun stand-in: unsupported command\n";
    return 72;
  }
  if (at(1) == "list" && at(2) == "devices") {
    int status = exitFor(s, "list");
    if (status != 0) return status;
    std::string json = s.contains("devices") ? s["devices"].dump() : std::string();
    std::cout << s.value("stdoutPrefix", std::string());
    if (s.value("listToStdout", false)) {
      std::cout << json;
      // Bytes of the test's choosing (hex pairs) in the output file beside the listing on
      // standard output: a file that is not UTF-8 text.
      if (s.contains("outputFileHex") && at(3) == "--json-output") {
        const std::string hex = s["outputFileHex"].get<std::string>();
        std::ofstream file(at(4), std::ios::binary);
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) file.put(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
    } else if (at(3) == "--json-output") {
      std::ofstream(at(4)) << json;
    }
    return 0;
  }
  if (at(1) == "manage" && at(2) == "pair") return exitFor(s, "pair");
  if (at(1) == "device" && at(2) == "install") return exitFor(s, "install");
  if (at(1) == "device" && at(2) == "process" && at(3) == "terminate") return exitFor(s, "terminate");
  return 72;
}
