/*
 * Keeps one binding of a project to a window and mirrors it as a presence file that other
 * instances can read. Registering writes the file and then publishes the change; clearing removes
 * the file and then publishes, so whoever recounts on the event finds the folder up to date.
 * Counting goes through the project's folder, leaves out the asking window's file and deletes
 * those that are unreadable or whose process has gone. Folder and file names are derived the same
 * way by every instance, which is how they find each other's files.
 */
#include "app/instances/project_presence_registry.hpp"

#include <signal.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/instance_roots.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "app/instances/internal/posix_seam.hpp"
#include "app/instances/multi_instance_trace.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances {
namespace {

std::string sessionPrefix(const base::Uuid& session) { return session.string().substr(0, 8) + "…"; }

}  // namespace

// The bus and the clock are kept as references and must outlive the registry.
ProjectPresenceRegistry::ProjectPresenceRegistry(fs::path baseRoot, InstanceIdentity identity, CrossProcessBus& bus,
                                                 std::function<bool()> coordinatorStarted, const base::Clock& clock)
    : baseRoot_(std::move(baseRoot)),
      identity_(std::move(identity)),
      bus_(bus),
      coordinatorStarted_(std::move(coordinatorStarted)),
      clock_(clock) {}

std::string ProjectPresenceRegistry::standardizedPath(const fs::path& projectURL) {
  // Works on the text alone: the disk is not consulted and symbolic links are not followed, so a
  // project opened through a link counts as a different one. "/P/x/../Shop/" becomes "/P/Shop",
  // and "/" stays as it is.
  std::string path = projectURL.lexically_normal().string();
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

std::string ProjectPresenceRegistry::diskKey(const fs::path& projectURL) {
  std::string key = standardizedPath(projectURL);
  for (char& c : key) {
    if (c == '/') c = '_';
  }
  return key;
}

fs::path ProjectPresenceRegistry::presenceFolder(const fs::path& projectURL) const {
  return baseRoot_ / "Claims" / "project" / diskKey(projectURL);
}

std::string ProjectPresenceRegistry::presenceFileName(const base::Uuid& windowSession) const {
  // liveOtherWindowCount builds the same name without the extension to recognise a window's own
  // file, so the two must change together.
  return identity_.id.string() + "-" + windowSession.string() + ".presence";
}

void ProjectPresenceRegistry::registerProject(const fs::path& projectURL, const base::Uuid& windowSession) {
  if (!coordinatorStarted_()) {
    multiInstanceTrace("ProjectPresenceRegistry.register skipped — MultiInstanceCoordinator not started (windowSession=" +
                       sessionPrefix(windowSession) + ")");
    return;
  }
  std::string path = standardizedPath(projectURL);
  std::string key = diskKey(projectURL);
  // Registering the same binding again rewrites the file in place, which renews its times and
  // restores it if it was deleted. Going through clear() would leave a moment in which the window
  // is not counted.
  if (boundProjectPath_ == path && boundWindowSession_ == windowSession && boundPresenceFile_) {
    multiInstanceTrace("ProjectPresenceRegistry.register refresh sameBinding diskKey=" + key +
                       " windowSession=" + sessionPrefix(windowSession) + " " + projectIdTraceDescription(path));
    writePresenceFile(projectURL, windowSession, path);
    bus_.publish(CrossProcessBusEvent::projectPresenceChanged(path));
    return;
  }
  multiInstanceTrace("ProjectPresenceRegistry.register newBinding diskKey=" + key +
                     " windowSession=" + sessionPrefix(windowSession) + " " + projectIdTraceDescription(path));
  // Must come before the new binding is stored, since it resets those fields. It also removes the
  // old file and tells the windows of the previous project to count again.
  clear();
  writePresenceFile(projectURL, windowSession, path);
  // Stored even if the write failed, because writePresenceFile only logs that. A later refresh
  // then tries again.
  boundProjectPath_ = path;
  boundWindowSession_ = windowSession;
  boundPresenceFile_ = presenceFolder(projectURL) / presenceFileName(windowSession);
  bus_.publish(CrossProcessBusEvent::projectPresenceChanged(path));
}

void ProjectPresenceRegistry::clear() {
  // Copied before the reset, as both are still needed for the removal and the event.
  auto file = boundPresenceFile_;
  auto path = boundProjectPath_;
  multiInstanceTrace(std::string("ProjectPresenceRegistry.clear hadFile=") + (file ? "true" : "false") + " " +
                     (path ? projectIdTraceDescription(*path) : std::string("projectId=nil")));
  boundProjectPath_.reset();
  boundWindowSession_.reset();
  boundPresenceFile_.reset();
  if (file) {
    std::error_code ignored;
    // A file that is already gone is no problem, and no error may stop the event below.
    fs::remove(*file, ignored);
  }
  // The file is removed whether or not the coordinator runs; only the event depends on it. Without
  // a binding there is nothing to announce.
  if (coordinatorStarted_() && path) bus_.publish(CrossProcessBusEvent::projectPresenceChanged(*path));
}

// `key` is stored in the record and is the standardized path, as registerProject passes it, not
// the disk key that names the folder.
void ProjectPresenceRegistry::writePresenceFile(const fs::path& projectURL, const base::Uuid& windowSession,
                                                const std::string& key) {
  base::Date now = clock_.now();
  // The record expires 24 hours after this write, but liveOtherWindowCount looks only at the
  // owner's pid.
  ClaimRecord record{identity_.pid, identity_.id.string(), identity_.label, "project", key, now,
                     now + std::chrono::duration_cast<base::Date::duration>(kPresenceLease), std::nullopt};
  fs::path file = presenceFolder(projectURL) / presenceFileName(windowSession);
  try {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Thrown so that a folder that cannot be created ends in the same handler as a failed write.
    if (error) throw base::FileError("cannot create " + file.parent_path().string() + ": " + error.message());
    // Counting deletes what it cannot decode, so a reader must never meet a half-written file.
    base::writeFileAtomically(file, base::writeJson(record.toJson()));
  } catch (const std::exception& error) {
    multiInstanceTrace("ProjectPresenceRegistry.writePresenceFile FAILED url=" + file.string() + " " + error.what());
    internal::instancesLog(base::LogLevel::error, internal::InstancesLogTag::Storage,
                           std::string("❌ [ProjectPresenceRegistry] Failed to write presence: ") + error.what());
  }
}

int ProjectPresenceRegistry::liveOtherWindowCount(const fs::path& projectURL, const base::Uuid& windowSession) {
  fs::path folder = presenceFolder(projectURL);
  std::string key = diskKey(projectURL);
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    multiInstanceTrace("ProjectPresenceRegistry.liveOtherWindowCount dirUnreadable or missing diskKey=" + key +
                       " dir=" + folder.string());
    // A project nobody has registered has no folder, so a missing one simply means no other
    // windows.
    return 0;
  }
  std::string ownName = identity_.id.string() + "-" + windowSession.string();
  int live = 0, files = 0, skippedSelf = 0, removedUnreadable = 0, removedDead = 0;
  // The paths are collected first because the next loop deletes files, and changing a folder while
  // iterating over it gives no reliable listing.
  std::vector<fs::path> list;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with('.')) continue;
    if (entry.path().extension() == ".presence") list.push_back(entry.path());
  }
  for (const auto& file : list) {
    ++files;
    // The stem holds both instance and window session, so another session of this same process
    // would still be counted.
    if (file.stem().string() == ownName) {
      ++skippedSelf;
      continue;
    }
    std::error_code ignored;
    auto text = base::readFile(file);
    auto record = text ? ClaimRecord::decode(*text) : std::nullopt;
    // A file that vanished since the listing also ends here, and removing it again does no harm.
    if (!record) {
      fs::remove(file, ignored);
      ++removedUnreadable;
      continue;
    }
    // Another user's process answers EPERM: it exists, so its window counts.
    bool dead = record->ownerPid < 1 || (internal::seamKill(record->ownerPid, 0) != 0 && errno != EPERM);
    // Signal 0 delivers nothing and only asks whether the process exists. Pids below 1 are ruled
    // out beforehand, since kill would take them as process groups.
    if (dead) {
      fs::remove(file, ignored);
      ++removedDead;
      continue;
    }
    ++live;
  }
  // The numbers add up: five files with one own, one unreadable and one dead leave two live.
  multiInstanceTrace("ProjectPresenceRegistry.liveOtherWindowCount -> " + std::to_string(live) + " diskKey=" + key +
                     " presenceFiles=" + std::to_string(files) + " skippedSelf=" + std::to_string(skippedSelf) +
                     " removedUnreadable=" + std::to_string(removedUnreadable) +
                     " removedDeadPid=" + std::to_string(removedDead) + " windowSession=" + sessionPrefix(windowSession));
  return live;
}

}  // namespace quarnel::instances
