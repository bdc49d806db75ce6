// Puts the stand-in Xcode tools in front for one test: `xcodebuild` first on PATH, xcrun and
// open at their overridable paths, a fresh state file, and the log of every call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarnel::testing {

class IOSBuildToolsStandIn {
 public:
  IOSBuildToolsStandIn();
  ~IOSBuildToolsStandIn();
  IOSBuildToolsStandIn(const IOSBuildToolsStandIn&) = delete;
  IOSBuildToolsStandIn& operator=(const IOSBuildToolsStandIn&) = delete;

  // A state of a healthy machine from the fixture files: runtimes 17.5 and 18.2 (16.4
  // unavailable), their devices, one scheme list and a successful build of "Shop.app".
  static nlohmann::json typicalState();
  static std::string fixture(const std::string& name);

  void setState(const nlohmann::json& state);
  nlohmann::json state() const;
  // Every call, oldest first: the tool's name, then its arguments.
  std::vector<std::vector<std::string>> invocations() const;

 private:
  std::filesystem::path folder_;
  std::optional<std::string> savedPath_, savedXcrun_, savedOpen_, savedState_, savedLog_;
};

}  // namespace quarnel::testing
