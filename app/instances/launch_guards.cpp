/*
 * Decides at launch whether this process may run beside others, and keeps the records that
 * decision rests on. Each instance writes a presence file with its pid and executable path;
 * otherLivePids() reads these files back and drops the ones whose process has ended or now runs
 * another program. currentLaunchContext() gathers that list and the environment, and
 * enforceSingleLaunch() either lets the launch go on or posts a notification and asks to
 * terminate. launch() starts a permitted extra instance by passing this process's pid in the
 * environment.
 */
#include "app/instances/launch_guards.hpp"

#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>
#include <charconv>
#include <cstdlib>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/instance_roots.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "app/instances/internal/posix_seam.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/process.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances {
namespace {

// Empty when the link cannot be read; launch() then gives up, and runsExecutable() accepts a
// record with an empty path.
std::string ownExecutable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// A process id can be reused; where the system tells which program a process runs, a live pid
// running another program is not an instance.
bool runsExecutable(std::int32_t pid, const std::string& executable) {
  if (executable.empty()) return true;
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  // The program is unknown here, for instance when the process belongs to another user, so the
  // live pid is still taken as an instance.
  if (error) return true;
  // A program whose file was replaced while it runs (an upgrade, a rebuild) still runs it: the
  // system then names the old file with " (deleted)" after it.
  std::string running = path.string();
  static constexpr std::string_view kReplaced = " (deleted)";
  // "/opt/app (deleted)" is compared as "/opt/app".
  if (running.size() > kReplaced.size() && running.ends_with(kReplaced)) running.resize(running.size() - kReplaced.size());
  return running == executable;
}

}  // namespace

const std::string& secondLaunchNotificationName() {
  static const std::string name = std::string(kReverseDomainPrefix) + ".secondLaunchAttempted";
  return name;
}

const std::string& presentSecondLaunchNotificationName() {
  static const std::string name = std::string(kReverseDomainPrefix) + ".presentSecondLaunchInPrimary";
  return name;
}

const std::string& openAttemptNotificationName() {
  static const std::string name = std::string(kReverseDomainPrefix) + ".openAttempted";
  return name;
}

namespace RunningInstances {

fs::path folder(const fs::path& baseRoot) { return baseRoot / "Claims" / "instance"; }

// Named by instance id, so instances never overwrite each other's record and withdraw() finds the
// file announce() wrote.
static fs::path ownRecord(const fs::path& baseRoot) {
  return folder(baseRoot) / (InstanceIdentity::current().id.string() + ".presence");
}

void announce(const fs::path& baseRoot) {
  const auto& identity = InstanceIdentity::current();
  auto now = std::chrono::system_clock::now();
  // The key holds the executable path, which otherLivePids() compares with what the pid runs. Both
  // times are the moment of writing; that scan judges by the process and does not read them.
  ClaimRecord record{identity.pid, identity.id.string(), identity.label, "instance", ownExecutable(), now, now, std::nullopt};
  try {
    fs::create_directories(folder(baseRoot));
    // The atomic write keeps a concurrent scan from reading half a record. A failure is only
    // logged: this instance runs on, but others may not find it.
    base::writeFileAtomically(ownRecord(baseRoot), base::writeJson(record.toJson()));
  } catch (const std::exception& error) {
    internal::instancesLog(base::LogLevel::error, internal::InstancesLogTag::Storage,
                           std::string("❌ [RunningInstances] Failed to record this instance: ") + error.what());
  }
}

void withdraw(const fs::path& baseRoot) {
  std::error_code ignored;
  fs::remove(ownRecord(baseRoot), ignored);
}

std::vector<std::int32_t> otherLivePids(const fs::path& baseRoot) {
  std::vector<std::int32_t> pids;
  std::error_code error;
  fs::directory_iterator entries(folder(baseRoot), error);
  // No folder yet, or one that cannot be read, means no known instances.
  if (error) return pids;
  // Every record here is an instance of this application, whichever copy of the program it
  // runs; only a reused pid, now running something other than the program its record names,
  // is none.
  for (const auto& entry : entries) {
    if (entry.path().extension() != ".presence") continue;
    auto text = base::readFile(entry.path());
    auto record = text ? ClaimRecord::decode(*text) : std::nullopt;
    // A pid below 1 must not reach kill, where 0 and negative values address process groups and
    // could look alive.
    if (!record || record->ownerPid < 1 || record->ownerPid == ::getpid()) continue;
    // Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists
    // but belongs to another user, so it still counts.
    if (internal::seamKill(record->ownerPid, 0) != 0 && errno != EPERM) continue;  // ended
    if (!runsExecutable(record->ownerPid, record->key)) continue;
    pids.push_back(record->ownerPid);
  }
  return pids;
}

}  // namespace RunningInstances

std::optional<std::int32_t> parsePrimaryPid(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed here. The second sign
  // check keeps "+-1" from being read as -1.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the whole text: "12a" stops at the "a", and 2147483648 fails as out of
  // range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (text == "-") return std::nullopt;
  return value;
}

bool enforceSingleLaunch(const LaunchGuardContext& context) {
  // These early returns come before any notification, so a launch that is let through disturbs no
  // running instance.
  if (context.runningForPreviews || context.hostsTestRun) return false;
  if (!context.bundleIdentifier) return false;
  if (context.otherInstancePids.empty()) return false;
  // The starter may be any running instance, not just the first. An unreadable number, or the pid
  // of one that has since ended, gives no permission and falls through to the hand-over.
  if (context.authorizedByPrimaryPid) {
    if (auto primary = parsePrimaryPid(*context.authorizedByPrimaryPid)) {
      for (auto pid : context.otherInstancePids) {
        if (pid == *primary) return false;  // sanctioned by a running instance
      }
    }
  }
  if (context.openOnly) {
    if (context.postOpenAttempt) context.postOpenAttempt(*context.bundleIdentifier);
  } else if (context.postSecondLaunchAttempt) {
    context.postSecondLaunchAttempt(*context.bundleIdentifier);
  }
  // Termination is requested only after the hand-over is posted. It is a request, so the caller
  // must still stop launching when this returns true.
  if (context.terminate) context.terminate();
  return true;
}

LaunchGuardContext currentLaunchContext(const fs::path& baseRoot, std::function<void()> terminate) {
  LaunchGuardContext context;
  context.runningForPreviews = std::getenv("XCODE_RUNNING_FOR_PREVIEWS") != nullptr;
  context.bundleIdentifier = std::string(kBundleIdentifier);
  // Read once, here: instances that start or end later do not change this context.
  context.otherInstancePids = RunningInstances::otherLivePids(baseRoot);
  if (const char* primary = std::getenv("QUARNEL_AUTHORIZED_BY_PRIMARY_PID")) context.authorizedByPrimaryPid = primary;
  // Only the exact value "1" counts; "true" or an empty value leaves an ordinary second launch.
  if (const char* open = std::getenv(kOpenOnlyVariable)) context.openOnly = std::string_view(open) == "1";
  context.postSecondLaunchAttempt = [](const std::string& bundleIdentifier) {
    DistributedNotificationCenter::defaultCenter().post({secondLaunchNotificationName(), bundleIdentifier, nullptr});
  };
  context.postOpenAttempt = [](const std::string& bundleIdentifier) {
    DistributedNotificationCenter::defaultCenter().post({openAttemptNotificationName(), bundleIdentifier, nullptr});
  };
  context.terminate = std::move(terminate);
  return context;
}

bool enforceSingleLaunch(std::function<void()> terminate) {
  return enforceSingleLaunch(currentLaunchContext(applicationSupportRoot(), std::move(terminate)));
}

namespace NewQuarnelInstanceLauncher {

void launch(const fs::path& executable) {
  auto fail = [](const std::string& reason) {
    internal::instancesLog(base::LogLevel::error, internal::InstancesLogTag::Auth,
                           "❌ [NewQuarnelInstanceLauncher] openApplication failed: " + reason);
  };
  std::string program = executable.empty() ? ownExecutable() : executable.string();
  if (program.empty()) return fail("cannot find this program's executable");

  base::ProcessSpec spec;
  spec.executable = program;
  // The child is let through only if it finds this pid among the live records, so this process
  // should have called announce() before launching another.
  spec.environment = base::environmentWith({{"QUARNEL_AUTHORIZED_BY_PRIMARY_PID", std::to_string(::getpid())}});
  auto started = base::spawnDetached(spec);
  if (started) return;
  const auto& failure = started.error();
  switch (failure.stage) {
    case base::SpawnFailure::Stage::prepare: return fail(failure.reason());
    // Only this stage adds the program path to the reason.
    case base::SpawnFailure::Stage::exec: return fail(program + ": " + failure.reason());
    case base::SpawnFailure::Stage::session: return fail("could not start a new process");
  }
}

}  // namespace NewQuarnelInstanceLauncher
}  // namespace quarnel::instances
