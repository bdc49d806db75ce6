// Puts the stand-in `xcrun` (simctl install, devicectl, xcodebuild) first on PATH and behind
// the fixed xcrun path for one test, with a
// script of exit statuses and a device list, and reads back what it was asked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quarnel::testing {

class XcodeToolsStandIn {
 public:
  XcodeToolsStandIn();
  ~XcodeToolsStandIn();
  XcodeToolsStandIn(const XcodeToolsStandIn&) = delete;
  XcodeToolsStandIn& operator=(const XcodeToolsStandIn&) = delete;

  // Keys: "simctlInstall", "list", "pair", "install", "terminate" (lists of exit statuses, used
  // in turn, the last repeated), "devices" (the devicectl JSON), "listToStdout", "stdoutPrefix",
  // "runners" (per launch of the test runner: "stdout" and "stderr" lines, where "{pid}" is
  // the runner's process id, and "exitAfterMs" with "exitCode"; without them it stays alive).
  void setScript(const nlohmann::json& script);
  std::vector<std::vector<std::string>> invocations() const;

 private:
  std::filesystem::path folder_;
  std::optional<std::string> savedPath_;
  std::optional<std::string> savedXcrun_;
};

}  // namespace quarnel::testing
