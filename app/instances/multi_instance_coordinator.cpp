#include "app/instances/multi_instance_coordinator.hpp"

#include <sys/vfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/hardware_claim_watcher.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/instances/multi_instance_trace.hpp"
#include "app/instances/sibling_auth_bridge.hpp"
#include "base/text.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances {
namespace {

using internal::InstancesLogTag;

// Mount points in /proc/self/mountinfo escape blanks and backslashes as octal.
std::string unescapeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The type of the mount that holds `folder`: the longest mount point that is a prefix of it.
std::string mountTypeOf(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  if (error) resolved = folder;
  std::ifstream table("/proc/self/mountinfo");
  std::string line, best, bestType;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, devices, root, mountPoint;
    fields >> id >> parent >> devices >> root >> mountPoint;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type;
    fields >> type;
    mountPoint = unescapeMountField(mountPoint);
    fs::path point(mountPoint);
    auto [end, rest] = std::mismatch(point.begin(), point.end(), resolved.begin(), resolved.end());
    bool isPrefix = end == point.end();
    if (isPrefix && mountPoint.size() >= best.size()) {
      best = mountPoint;
      bestType = type;
    }
  }
  return bestType;
}

std::string typeFromMagic(long magic) {
  switch (static_cast<unsigned long>(magic)) {
    case 0x6969: return "nfs";
    case 0x517B: return "smb";
    case 0xFF534D42: return "cifs";
    case 0xFE534D42: return "smb3";
    default: return {};
  }
}

void info(const std::string& message) {
  internal::instancesLog(base::LogLevel::info, InstancesLogTag::Auth, "\u2139\uFE0F " + message);
}

// "Standardised" paths: "." and ".." resolved, no trailing "/".
std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

}  // namespace

namespace FilesystemLocalityPrecheck {

FileSystemFacts probeFileSystem(const fs::path& folder) {
  struct statfs facts {};
  if (::statfs(folder.c_str(), &facts) != 0) return {errno, {}};
  std::string type = mountTypeOf(folder);
  if (type.empty()) type = typeFromMagic(static_cast<long>(facts.f_type));
  return {0, type};
}

std::optional<std::string> localityProblem(const fs::path& folder, const Probe& probe) {
  FileSystemFacts facts = probe(folder);
  if (facts.statfsErrno != 0) return "statfs failed (errno=" + std::to_string(facts.statfsErrno) + ")";
  // "nfs4" and "smb3" are the names Linux gives the same network file systems.
  static const char* const kNetwork[] = {"nfs", "smb", "cifs", "smbfs", "afpfs", "nfs4", "smb3"};
  std::string lower = base::lowercasedAscii(facts.typeName);
  for (const char* name : kNetwork) {
    if (lower == name) return "support folder is on " + facts.typeName + "; flock not honored cross-host";
  }
  std::string path = folder.string();
  if (path.find("Mobile Documents") != std::string::npos || path.find("CloudStorage") != std::string::npos) {
    return "support folder lives under iCloud Drive / CloudStorage";
  }
  return std::nullopt;
}

bool shouldRefuseSecondaryLaunch(const fs::path& baseRoot, const Probe& probe, const AlertPresenter& presentAlert) {
  if (std::getenv("QUARNEL_AUTHORIZED_BY_PRIMARY_PID") == nullptr) return false;
  auto problem = localityProblem(baseRoot, probe);
  if (!problem) return false;
  internal::instancesLog(base::LogLevel::error, InstancesLogTag::Storage,
                         "❌ [FilesystemLocalityPrecheck] Refusing secondary launch: " + *problem);
  if (presentAlert) {
    presentAlert("Quarnel cannot open a second window here.",
                 "The Quarnel support folder is on a filesystem (" + *problem +
                     ") that does not coordinate file locks across processes. Move the support folder to a local "
                     "ext4 or Btrfs volume to use multiple Quarnel windows.");
  }
  return true;
}

}  // namespace FilesystemLocalityPrecheck

MultiInstanceCoordinator::MultiInstanceCoordinator(CoordinatorServices services) : services_(std::move(services)) {}

bool MultiInstanceCoordinator::start() {
  if (isStarted_) return true;
  if (FilesystemLocalityPrecheck::shouldRefuseSecondaryLaunch(services_.baseRoot(), services_.probe,
                                                              services_.presentAlert)) {
    didRefuseLaunch_ = true;
    multiInstanceTrace("MultiInstanceCoordinator.start aborted — FilesystemLocalityPrecheck refused secondary launch");
    return false;
  }
  services_.registry->start();
  if (services_.announceRunning) services_.announceRunning();

  fs::path userRoot = services_.userRoot();
  LockedFileStorage::sweepOrphanTempFiles(userRoot / "Projects", true, LockedFileStorage::lastBootTime());
  LockedFileStorage::sweepStaleLockFiles(userRoot / "Projects", true);
  LockedFileStorage::sweepStaleLockFiles(userRoot / "CloudSync", true);

  services_.bus->start();
  services_.authBridge->start();
  services_.hardwareWatcher->start();
  if (services_.keychainHoldsTokens && services_.keychainHoldsTokens()) {
    services_.bus->publish(CrossProcessBusEvent::authSignedIn());
  }
  isStarted_ = true;
  const std::string& label = services_.bus->identity().label;
  multiInstanceTrace("MultiInstanceCoordinator.start OK label=" + label +
                     " — presence files + DNC enabled; register() no longer no-ops");
  info("[MultiInstanceCoordinator] Started (instance=" + label + ")");
  return true;
}

void MultiInstanceCoordinator::stop() {
  if (!isStarted_) {
    multiInstanceTrace("MultiInstanceCoordinator.stop skipped — not started");
    return;
  }
  multiInstanceTrace("MultiInstanceCoordinator.stop tearing down primitives");
  services_.hardwareWatcher->stop();
  services_.authBridge->stop();
  if (services_.clearProjectPresence) services_.clearProjectPresence();
  services_.bus->stopOnQueue();
  services_.registry->stopOnQueue();
  if (services_.withdrawRunning) services_.withdrawRunning();
  isStarted_ = false;
}

void MultiInstanceCoordinator::publishSavedFile(const fs::path& file, const fs::path& projectURL) {
  std::string filePath = standardized(file);
  std::string projectPath = standardized(projectURL);
  std::string prefix = projectPath.ends_with('/') ? projectPath : projectPath + "/";
  if (!filePath.starts_with(prefix)) return;
  std::string relative = filePath.substr(prefix.size());
  if (relative.empty()) return;
  services_.bus->publish(CrossProcessBusEvent::projectSavedFile(projectPath, relative));
}

void MultiInstanceCoordinator::publishSavedFileBelowRoot(const fs::path& file, const fs::path& projectsRoot) {
  std::string filePath = standardized(file);
  std::string rootPath = standardized(projectsRoot);
  std::string prefix = rootPath.ends_with('/') ? rootPath : rootPath + "/";
  if (!filePath.starts_with(prefix)) return;
  std::string rest = filePath.substr(prefix.size());
  auto slash = rest.find('/');
  if (rest.empty() || slash == std::string::npos) return;
  publishSavedFile(file, fs::path(rootPath) / rest.substr(0, slash));
}

}  // namespace quarnel::instances
