// Points the fixed `/usr/bin/xcrun` of the device services at the stand-in for one test, with
// a fresh simulator list, and reads back what the stand-in was asked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarnel::testing {

// The runtime the tests list their stand-in simulators under.
inline constexpr const char* kStandinRuntime = "com.apple.CoreSimulator.SimRuntime.iOS-18-2";

class XcrunStandIn {
 public:
  XcrunStandIn();
  ~XcrunStandIn();
  XcrunStandIn(const XcrunStandIn&) = delete;
  XcrunStandIn& operator=(const XcrunStandIn&) = delete;

  // {"devices": {runtime: [{"udid", "name", "state", "isAvailable", "apps", "failBoot"}...]}}
  // (a device with "appsFormat": "xml" lists its apps as an XML property list), and
  // beside "devices" "listFails" (no listing, status 1) or "listExitStatus" (the listing, then
  // that status).
  void setSimulators(const nlohmann::json& state);
  nlohmann::json simulators() const;
  std::string stateOf(const std::string& udid) const;
  // Every invocation's arguments (after "xcrun"), oldest first.
  std::vector<std::vector<std::string>> invocations() const;
  void clearInvocations();

 private:
  std::filesystem::path folder_;
  std::optional<std::string> savedPath_, savedFolder_;
};

}  // namespace quarnel::testing
