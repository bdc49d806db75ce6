// Which windows have which project open, so each window can say how many others share its
// project. Every instance writes one presence file per bound window under
// "Claims/project/<disk key>/" of the base root and announces each change on the bus; counting
// reads the other windows' files and drops those whose process has gone.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/instances/instance_identity.hpp"
#include "base/clock.hpp"
#include "base/uuid.hpp"

namespace quarnel::instances {

class CrossProcessBus;

// Not thread-safe: every caller (the project view model, termination) is on the main thread.
class ProjectPresenceRegistry {
 public:
  static constexpr std::chrono::hours kPresenceLease{24};

  // `coordinatorStarted` tells whether presence may be written at all.
  ProjectPresenceRegistry(std::filesystem::path baseRoot, InstanceIdentity identity, CrossProcessBus& bus,
                          std::function<bool()> coordinatorStarted, const base::Clock& clock);

  // "/Users/me/Work/Shop" -> "_Users_me_Work_Shop".
  static std::string diskKey(const std::filesystem::path& projectURL);
  // The project folder's standardized path: "." and ".." resolved, no trailing "/".
  static std::string standardizedPath(const std::filesystem::path& projectURL);

  void registerProject(const std::filesystem::path& projectURL, const base::Uuid& windowSession);
  void clear();
  // Failures show only in diagnostics.
  void writePresenceFile(const std::filesystem::path& projectURL, const base::Uuid& windowSession, const std::string& key);
  // Live presence files of the project other than this window's own.
  int liveOtherWindowCount(const std::filesystem::path& projectURL, const base::Uuid& windowSession);

  std::filesystem::path presenceFolder(const std::filesystem::path& projectURL) const;
  std::string presenceFileName(const base::Uuid& windowSession) const;

  const std::optional<std::string>& boundProjectPath() const { return boundProjectPath_; }
  const std::optional<base::Uuid>& boundWindowSession() const { return boundWindowSession_; }
  const std::optional<std::filesystem::path>& boundPresenceFile() const { return boundPresenceFile_; }

 private:
  std::filesystem::path baseRoot_;
  InstanceIdentity identity_;
  CrossProcessBus& bus_;
  std::function<bool()> coordinatorStarted_;
  const base::Clock& clock_;

  std::optional<std::string> boundProjectPath_;
  std::optional<base::Uuid> boundWindowSession_;
  std::optional<std::filesystem::path> boundPresenceFile_;
};

}  // namespace quarnel::instances
