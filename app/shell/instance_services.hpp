// The composition root's first group: how this instance lives beside the others on the machine
// — the notification centre and the cross-process bus over it, the claims registry, the
// authentication bridge, the hardware-claim watcher, the project presence registry and the
// multi-instance coordinator that starts and stops them in the application shell's order.
//
// Made in two steps, so that what the coordinator's start reaches exists by then: making the
// group makes the services without starting any, and start() runs the coordinator. The device
// lists whose holders the watcher reads at its start are made in between, over claims(). The
// account is made later; what the bridge asks of it is handed in as a function that answers
// nothing until it exists. Main executor only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/instances/hardware_claim_watcher.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::instances {
class ClaimsRegistry;
class CrossProcessBus;
class DistributedNotificationCenter;
class ProjectPresenceRegistry;
class SiblingAuthBridge;
}  // namespace quarnel::instances

namespace quarnel::shell {

struct InstanceInputs {
  std::filesystem::path baseRoot;
  instances::InstanceIdentity identity;
  base::Executor& main;
  base::Clock& clock;
  // The file-system probe and alert of the locality precheck; no probe: statfs and the
  // mount table.
  instances::FilesystemLocalityPrecheck::Probe probe;
  instances::FilesystemLocalityPrecheck::AlertPresenter presentAlert;
  // Whether the secret store holds a session to sign in with, read at start.
  std::function<bool()> keychainHoldsTokens;
  // A sibling signed in or out: the account reloads its tokens.
  std::function<void()> reloadSignIn;
  // Another instance took or gave back a device: the device lists refresh their holders. Called
  // first by start(), so the lists must exist before it.
  instances::DeviceHolderRefreshers refreshDeviceHolders;
};

class InstanceServices {
 public:
  // Makes the services; starts none of them.
  explicit InstanceServices(InstanceInputs inputs);
  // Stops if that has not happened yet.
  ~InstanceServices();
  InstanceServices(const InstanceServices&) = delete;
  InstanceServices& operator=(const InstanceServices&) = delete;

  // Starts the coordinator, once; throws LaunchRefusedError, with everything stopped again,
  // when its precheck refuses the launch.
  void start();
  // The coordinator's termination steps; once.
  void stop();
  // The services stop() stopped, in order, for diagnostics.
  const std::vector<std::string>& stopped() const { return stopped_; }

  const instances::InstanceIdentity& identity() const { return identity_; }
  // The centre the bus listens on; the window's second-launch observer listens here too.
  instances::DistributedNotificationCenter& notificationCenter() { return *center_; }
  instances::CrossProcessBus& bus() { return *bus_; }
  instances::ClaimsRegistry& claims() { return *claims_; }
  instances::SiblingAuthBridge& authBridge() { return *authBridge_; }
  instances::HardwareClaimWatcher& hardwareClaimWatcher() { return *hardwareWatcher_; }
  instances::ProjectPresenceRegistry& presence() { return *presence_; }
  instances::MultiInstanceCoordinator& coordinator() { return *coordinator_; }

 private:
  // Adds the services found stopped since the last note, in shut-down order.
  void noteStopped();
  // Waits for this instance's running record to be on disk.
  void finishAnnouncing();

  instances::InstanceIdentity identity_;
  bool stopRan_ = false;
  std::vector<std::string> stopped_;
  std::unique_ptr<instances::DistributedNotificationCenter> center_;
  std::unique_ptr<instances::CrossProcessBus> bus_;
  std::unique_ptr<instances::ClaimsRegistry> claims_;
  std::unique_ptr<instances::SiblingAuthBridge> authBridge_;
  std::unique_ptr<instances::HardwareClaimWatcher> hardwareWatcher_;
  std::unique_ptr<instances::ProjectPresenceRegistry> presence_;
  std::unique_ptr<instances::MultiInstanceCoordinator> coordinator_;
  std::jthread announcer_;  // writes the running record; joined before it is withdrawn
};

}  // namespace quarnel::shell
