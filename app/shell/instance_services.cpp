/*
 * Builds the services one over another and runs their shared life. The notification center carries
 * the bus, the bus serves the other services, and the coordinator made last gets raw pointers and
 * callbacks into them. Construction starts nothing; start() runs the coordinator, and stop() ends
 * it, waits for the announcing thread and completes the list of stopped services. stop() does its
 * work once, whether a refused start, the owner or the destructor calls it first.
 */
#include "app/shell/instance_services.hpp"

#include <thread>
#include <utility>

#include "app/environment/environment.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/launch_guards.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/instances/sibling_auth_bridge.hpp"
#include "app/shell/launch_refused.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

InstanceServices::InstanceServices(InstanceInputs in) : identity_(std::move(in.identity)) {
  const fs::path root = in.baseRoot;
  center_ = std::make_unique<instances::DistributedNotificationCenter>(root / "Bus", identity_.id.string());
  bus_ = std::make_unique<instances::CrossProcessBus>(*center_, identity_);
  claims_ = std::make_unique<instances::ClaimsRegistry>(root, identity_, *bus_, in.clock);
  authBridge_ = std::make_unique<instances::SiblingAuthBridge>(*bus_, in.main, std::move(in.reloadSignIn));
  hardwareWatcher_ = std::make_unique<instances::HardwareClaimWatcher>(*bus_, in.main, std::move(in.refreshDeviceHolders));
  // The callback tests coordinator_ for null because the registry is made before the coordinator;
  // until then it answers false.
  presence_ = std::make_unique<instances::ProjectPresenceRegistry>(
      root, identity_, *bus_, [this] { return coordinator_ && coordinator_->isStarted(); }, in.clock);

  // The coordinator borrows these pointers. Members are destroyed in reverse order of declaration,
  // so coordinator_ must stay declared after the services for them to outlive it.
  coordinator_ = std::make_unique<instances::MultiInstanceCoordinator>(instances::CoordinatorServices{
      .baseRoot = [root] { return root; },
      .userRoot = [] { return environment::userDataRoot(); },
      .keychainHoldsTokens = std::move(in.keychainHoldsTokens),
      .registry = claims_.get(),
      .bus = bus_.get(),
      .authBridge = authBridge_.get(),
      .hardwareWatcher = hardwareWatcher_.get(),
      .clearProjectPresence =
          [this] {
            // Noting first keeps the list in shut-down order. If only the watcher and the bridge
            // are down by now, the list reads hardwareClaimWatcher, authBridge, presence, and the
            // note at the end of stop() adds the bus and the claims registry behind them.
            noteStopped();
            presence_->clear();
            stopped_.push_back("presence");
          },
      .probe = in.probe ? std::move(in.probe)
                        : instances::FilesystemLocalityPrecheck::Probe(instances::FilesystemLocalityPrecheck::probeFileSystem),
      .presentAlert = std::move(in.presentAlert),
      // The record is written and flushed on a thread of its own, so the launch does not wait
      // on the disk for it; it is always complete before it is withdrawn.
      .announceRunning =
          [this, root] { announcer_ = std::jthread([root] { instances::RunningInstances::announce(root); }); },
      .withdrawRunning =
          [this, root] {
            // Without this join, a slow announce could write the record after it had been
            // withdrawn and leave it behind.
            finishAnnouncing();
            instances::RunningInstances::withdraw(root);
          },
  });
}

InstanceServices::~InstanceServices() { stop(); }

void InstanceServices::start() {
  if (!coordinator_->start()) {
    // Stopping before the throw also sets stopRan_, so the destructor finds nothing left to do.
    stop();
    throw LaunchRefusedError("The support folder cannot coordinate several instances; this launch ends.");
  }
}

void InstanceServices::stop() {
  if (stopRan_) return;
  // Set before the coordinator stops, so a call that comes back in through one of its callbacks
  // returns at once.
  stopRan_ = true;
  coordinator_->stop();
  // Does nothing when withdrawRunning has already joined the thread, since a joined thread is no
  // longer joinable.
  finishAnnouncing();
  noteStopped();
}

void InstanceServices::finishAnnouncing() {
  if (announcer_.joinable()) announcer_.join();
}

void InstanceServices::noteStopped() {
  auto note = [this](const char* name, bool stopped) {
    // isStarted() is the only test, so a service that never started is noted as well. The name
    // check below keeps repeated notes from listing a service twice.
    if (!stopped) return;
    for (const auto& step : stopped_)
      if (step == name) return;
    stopped_.push_back(name);
  };
  note("hardwareClaimWatcher", !hardwareWatcher_->isStarted());
  note("authBridge", !authBridge_->isStarted());
  note("bus", !bus_->isStarted());
  note("claimsRegistry", !claims_->isStarted());
}

}  // namespace quarnel::shell
