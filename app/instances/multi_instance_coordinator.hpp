// Switches the coordination layer of one instance on at launch and off at termination, in a
// fixed order, and refuses a secondary instance whose support folder lies where file locks do
// not hold across processes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::instances {

class ClaimsRegistry;
class CrossProcessBus;
class SiblingAuthBridge;
class HardwareClaimWatcher;
class ProjectPresenceRegistry;

// What the operating system says about the file system holding a folder.
struct FileSystemFacts {
  int statfsErrno = 0;   // non-zero: statfs failed with it
  std::string typeName;  // as the system reports it ("ext4", "nfs4", "cifs", ...)
};

namespace FilesystemLocalityPrecheck {

using Probe = std::function<FileSystemFacts(const std::filesystem::path&)>;
// A modal warning with a message, an informative text and one button, kAlertButton; it
// returns once the person has dismissed it.
using AlertPresenter = std::function<void(const std::string& message, const std::string& informativeText)>;
inline constexpr std::string_view kAlertButton = "OK";

// statfs for failures, the mount table for the type's name.
FileSystemFacts probeFileSystem(const std::filesystem::path& folder);

// Why file locks in `folder` cannot be trusted, or none.
std::optional<std::string> localityProblem(const std::filesystem::path& folder, const Probe& probe = probeFileSystem);

// Only an instance started by a running one (QUARNEL_AUTHORIZED_BY_PRIMARY_PID set) is ever
// refused; true after the alert has been shown.
bool shouldRefuseSecondaryLaunch(const std::filesystem::path& baseRoot, const Probe& probe,
                                 const AlertPresenter& presentAlert);

}  // namespace FilesystemLocalityPrecheck

// The neighbours the coordinator drives; the composition root sets every one.
struct CoordinatorServices {
  std::function<std::filesystem::path()> baseRoot;
  // The environment root plus "Users/<id>" when someone is signed in, else the environment root.
  std::function<std::filesystem::path()> userRoot;
  // True when the secret store holds both an ID token and a refresh token.
  std::function<bool()> keychainHoldsTokens;
  ClaimsRegistry* registry = nullptr;
  CrossProcessBus* bus = nullptr;
  SiblingAuthBridge* authBridge = nullptr;
  HardwareClaimWatcher* hardwareWatcher = nullptr;
  std::function<void()> clearProjectPresence;
  FilesystemLocalityPrecheck::Probe probe;
  FilesystemLocalityPrecheck::AlertPresenter presentAlert;
  // Records this instance as running for the launch guard, and removes the record.
  std::function<void()> announceRunning;
  std::function<void()> withdrawRunning;
};

class MultiInstanceCoordinator {
 public:
  explicit MultiInstanceCoordinator(CoordinatorServices services);

  // On the main thread. False only when the locality precheck refused this launch; true when
  // already started.
  bool start();
  void stop();

  bool isStarted() const { return isStarted_; }
  bool didRefuseLaunch() const { return didRefuseLaunch_; }

  // Tells siblings that a file of a project was saved; does nothing for files outside it.
  void publishSavedFile(const std::filesystem::path& file, const std::filesystem::path& projectURL);
  // The same for a file somewhere below the projects root: its project is the first folder.
  void publishSavedFileBelowRoot(const std::filesystem::path& file, const std::filesystem::path& projectsRoot);

 private:
  CoordinatorServices services_;
  bool isStarted_ = false;
  bool didRefuseLaunch_ = false;
};

}  // namespace quarnel::instances
