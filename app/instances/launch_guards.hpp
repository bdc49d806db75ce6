// A plain second launch hands over to the running instance and ends; only an instance that a
// running one started (QUARNEL_AUTHORIZED_BY_PRIMARY_PID naming its starter) runs beside it.
// Running instances are found through their instance records below the claims folder, checked
// against live processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::instances {

class DistributedNotificationCenter;

// The application's identifier, also the object of the second-launch notification.
inline constexpr std::string_view kBundleIdentifier = "app.quarnel";

// "<reverse domain>.secondLaunchAttempted" (distributed) and
// "<reverse domain>.presentSecondLaunchInPrimary" (local to the running instance).
const std::string& secondLaunchNotificationName();
const std::string& presentSecondLaunchNotificationName();
// "<reverse domain>.openAttempted" (distributed): the program was opened while it runs, as a
// desktop opener or the MCP server opens it; the running instance only comes forward.
const std::string& openAttemptNotificationName();
// The variable the opener sets: with an instance running, the launch hands over to it as an
// opening, not as a second launch.
inline constexpr const char* kOpenOnlyVariable = "QUARNEL_OPEN_EXISTING";

// One record per running instance: "Claims/instance/<instance id>.presence".
namespace RunningInstances {
std::filesystem::path folder(const std::filesystem::path& baseRoot);
void announce(const std::filesystem::path& baseRoot);
void withdraw(const std::filesystem::path& baseRoot);
// Process ids of the live instances of this application (any copy of the program) other than
// this process.
std::vector<std::int32_t> otherLivePids(const std::filesystem::path& baseRoot);
}  // namespace RunningInstances

// Reads an optionally signed decimal 32-bit integer, digits only, no blanks, no overflow.
std::optional<std::int32_t> parsePrimaryPid(std::string_view text);

struct LaunchGuardContext {
  bool runningForPreviews = false;  // XCODE_RUNNING_FOR_PREVIEWS was set
  bool hostsTestRun = false;
  std::optional<std::string> bundleIdentifier;
  std::vector<std::int32_t> otherInstancePids;
  std::optional<std::string> authorizedByPrimaryPid;  // QUARNEL_AUTHORIZED_BY_PRIMARY_PID
  bool openOnly = false;                              // QUARNEL_OPEN_EXISTING was "1"
  std::function<void(const std::string& bundleIdentifier)> postSecondLaunchAttempt;
  std::function<void(const std::string& bundleIdentifier)> postOpenAttempt;
  std::function<void()> terminate;
};

// True when this process has asked to end and the launch sequence must stop.
bool enforceSingleLaunch(const LaunchGuardContext& context);

// This process's environment, the live instance records below `baseRoot`, and the default
// notification centre for the hand-over; `terminate` asks the application to end.
LaunchGuardContext currentLaunchContext(const std::filesystem::path& baseRoot, std::function<void()> terminate);

// The guard as the shell runs it first thing at launch.
bool enforceSingleLaunch(std::function<void()> terminate);

namespace NewQuarnelInstanceLauncher {
// Starts `executable` (this program when empty) as a new instance with
// QUARNEL_AUTHORIZED_BY_PRIMARY_PID set to this process's id, detached from this one. A
// failure shows only in diagnostics.
void launch(const std::filesystem::path& executable = {});
}  // namespace NewQuarnelInstanceLauncher

}  // namespace quarnel::instances
