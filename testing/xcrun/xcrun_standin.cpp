#include "testing/xcrun/xcrun_standin.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarnel::testing {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& value) {
  // Unset and empty are different, so a variable that did not exist before is removed again.
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}
}  // namespace

XcrunStandIn::XcrunStandIn() {
  // Shared by all instances, so objects in one process get different folders, ending in -0, -1 and
  // so on.
  static std::atomic<int> counter{0};
  folder_ = fs::temp_directory_path() / ("quarnel-xcrun-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process id can be reused, so a leftover folder could otherwise bring in an old log.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  savedPath_ = variable("QUARNEL_XCRUN_PATH");
  savedFolder_ = variable("QUARNEL_XCRUN_STANDIN_DIR");
  setenv("QUARNEL_XCRUN_PATH", QUARNEL_XCRUN_STANDIN_PROGRAM, 1);
  setenv("QUARNEL_XCRUN_STANDIN_DIR", folder_.c_str(), 1);
  setSimulators({{"devices", json::object()}});
}

XcrunStandIn::~XcrunStandIn() {
  restore("QUARNEL_XCRUN_PATH", savedPath_);
  restore("QUARNEL_XCRUN_STANDIN_DIR", savedFolder_);
  std::error_code error;
  fs::remove_all(folder_, error);
}

void XcrunStandIn::setSimulators(const json& state) { std::ofstream(folder_ / "simulators.json") << state.dump(2); }

json XcrunStandIn::simulators() const {
  std::ifstream in(folder_ / "simulators.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// An empty result means either an unknown udid or a device without a state.
std::string XcrunStandIn::stateOf(const std::string& udid) const {
  auto state = simulators();
  for (const auto& [runtime, list] : state["devices"].items())
    for (const auto& device : list)
      if (device.value("udid", std::string()) == udid) return device.value("state", std::string());
  return {};
}

std::vector<std::vector<std::string>> XcrunStandIn::invocations() const {
  std::vector<std::vector<std::string>> result;
  std::ifstream log(folder_ / "xcrun.log");
  for (std::string line; std::getline(log, line);) result.push_back(json::parse(line).get<std::vector<std::string>>());
  return result;
}

void XcrunStandIn::clearInvocations() { std::ofstream(folder_ / "xcrun.log", std::ios::trunc); }

}  // namespace quarnel::testing
