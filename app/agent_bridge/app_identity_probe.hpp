// Which build of the app under test a run exercised: the version and build installed on the
// booted simulator (the app bundle's Info.plist) or on the connected Android device (the
// package manager's dump). Never fails: what cannot be read stays absent.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "base/task_group.hpp"

namespace quarnel::platform {
class ProcessRunner;
}

namespace quarnel::agent_bridge {

// The platform and identifier of the most recent agent import, read on the main executor.
struct LastImportedApp {
  std::optional<core::TargetPlatform> platform;
  std::optional<std::string> identifier;
};

// "versionName=" and the first word after "versionCode=" of `dumpsys package <id>`, each the
// first occurrence among the lines trimmed of spaces and tabs.
core::AgentRunResult::AppIdentity parsePackageDump(const std::string& applicationId, std::string_view dump);

class AppUnderTestProbe final : public AppIdentityProbe {
 public:
  // `lastImport` answers for a run whose request names no platform (an imported test run at
  // once): the platform and app of the most recent import.
  AppUnderTestProbe(base::Executor& main, const platform::ProcessRunner& runner,
                    std::function<LastImportedApp()> lastImport);

  // The probe runs on a thread of its own; `done` is posted to the main executor. Destroying
  // the probe waits for the probes still running, which post to that executor.
  void identify(std::optional<core::TargetPlatform> platform, std::optional<std::string> appIdentifier,
                std::function<void(std::optional<core::AgentRunResult::AppIdentity>)> done) override;

  // The blocking steps, for that thread and for tests.
  static std::optional<core::AgentRunResult::AppIdentity> appUnderTestIdentity(
      const platform::ProcessRunner& runner, core::TargetPlatform platform, const std::optional<std::string>& identifier);
  static core::AgentRunResult::AppIdentity appVersionOnSimulator(const platform::ProcessRunner& runner,
                                                                 const std::string& bundleIdentifier);
  static core::AgentRunResult::AppIdentity appVersionOnAndroid(const platform::ProcessRunner& runner,
                                                               const std::string& applicationId,
                                                               const std::optional<std::string>& adbPath);

 private:
  base::Executor& main_;
  const platform::ProcessRunner& runner_;
  std::function<LastImportedApp()> lastImport_;
  base::TaskGroup probes_;  // last: joined before the members the probes read
};

}  // namespace quarnel::agent_bridge
