/*
 * Keeps the lists of who holds simulators, emulators and devices up to date by calling the
 * refreshers it was given. Claims events from the bus refresh the kind they name, while a
 * repeating sweep and the application becoming active refresh all three. Bus and timer callbacks
 * do no refreshing themselves: they post to the main executor, which runs the work there. Calls
 * made directly, including the first refresh in start, run on the caller's thread.
 */
#include "app/instances/hardware_claim_watcher.hpp"

#include <mutex>

#include "app/instances/cross_process_bus.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "base/repeating_timer.hpp"
#include "app/instances/multi_instance_trace.hpp"

namespace quarnel::instances {
namespace {

void callIfSet(const std::function<void()>& refresh) {
  if (refresh) refresh();
}

}  // namespace

// Must be owned by a shared_ptr, because start takes a weak pointer to itself for its callbacks.
// The bus and the executor are borrowed and must outlive the watcher; its destructor still
// unsubscribes from the bus.
struct HardwareClaimWatcher::Impl : std::enable_shared_from_this<Impl> {
  CrossProcessBus& bus;
  base::Executor* main;
  DeviceHolderRefreshers refreshers;

  std::mutex mutex;  // guards `started`, which the sweep thread reads
  CrossProcessBusTokenRef claimsToken;
  base::RepeatingTimer sweepTimer;
  // Set between start and stop; outside that time applicationDidBecomeActive does nothing.
  bool didBecomeActiveObserver = false;
  bool started = false;

  Impl(CrossProcessBus& theBus, base::Executor& theMain, DeviceHolderRefreshers theRefreshers)
      : bus(theBus), main(&theMain), refreshers(std::move(theRefreshers)) {}

  void refreshAll() {
    callIfSet(refreshers.refreshSimulatorHolders);
    callIfSet(refreshers.refreshEmulatorHolders);
    callIfSet(refreshers.refreshDeviceHolders);
  }

  // Devices and "android" share one refresher. A kind without a branch is traced and refreshes
  // nothing, for example the release of a "singleton" claim.
  void handleClaimsEvent(const CrossProcessBusEvent& event) {
    using Type = CrossProcessBusEvent::Type;
    if (event.type != Type::claimsAcquired && event.type != Type::claimsReleased) return;
    multiInstanceTrace("HardwareClaimWatcher claims event=" + event.logDescription() + " -> refresh kind=" + event.kind);
    if (event.kind == "simulator") {
      callIfSet(refreshers.refreshSimulatorHolders);
    } else if (event.kind == "emulator") {
      callIfSet(refreshers.refreshEmulatorHolders);
    } else if (event.kind == "device" || event.kind == "android") {
      callIfSet(refreshers.refreshDeviceHolders);
    }
  }

  void start() {
    {
      std::lock_guard lock(mutex);
      if (started) return;
      started = true;
    }
    // The callbacks hold weak pointers, so neither the subscription nor the timer keeps the
    // watcher alive.
    std::weak_ptr<Impl> weak = weak_from_this();
    claimsToken = bus.subscribe(CrossProcessBusTopicGroup::claims, [weak](const CrossProcessBusEvent& event) {
      auto self = weak.lock();
      if (!self) return;
      // The event is copied because the posted work runs later. The watcher is looked up again
      // there, since it may have gone in the meantime.
      self->main->post([weak, event] {
        if (auto watcher = weak.lock()) watcher->handleClaimsEvent(event);
      });
    });
    sweepTimer.start(kSweepInterval, [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->main->post([weak] {
        if (auto watcher = weak.lock()) watcher->refreshAll();
      });
    });
    didBecomeActiveObserver = true;
    // Runs after subscribing, so a claim made during this first refresh still arrives as an event.
    refreshAll();
    multiInstanceTrace("HardwareClaimWatcher started sweepInterval=30.0s label=" + InstanceIdentity::current().label);
    internal::instancesLog(base::LogLevel::info, internal::InstancesLogTag::API, "\u2139\uFE0F [HardwareClaimWatcher] Started (sweep=30.0s)");
  }

  // Can be called without a start, or twice. Work already posted to the main executor still runs
  // if the watcher is alive then.
  void stop() {
    if (claimsToken) {
      bus.unsubscribe(claimsToken);
      claimsToken.reset();
    }
    sweepTimer.cancel();
    didBecomeActiveObserver = false;
    std::lock_guard lock(mutex);
    started = false;
  }
};

HardwareClaimWatcher::HardwareClaimWatcher(CrossProcessBus& bus, base::Executor& main, DeviceHolderRefreshers refreshers)
    : impl_(std::make_shared<Impl>(bus, main, std::move(refreshers))) {}

HardwareClaimWatcher::~HardwareClaimWatcher() { impl_->stop(); }

void HardwareClaimWatcher::start() { impl_->start(); }

void HardwareClaimWatcher::stop() { impl_->stop(); }

bool HardwareClaimWatcher::isStarted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->started;
}

void HardwareClaimWatcher::applicationDidBecomeActive() {
  if (impl_->didBecomeActiveObserver) impl_->refreshAll();
}

void HardwareClaimWatcher::handleClaimsEvent(const CrossProcessBusEvent& event) { impl_->handleClaimsEvent(event); }

void HardwareClaimWatcher::refreshAll() { impl_->refreshAll(); }

}  // namespace quarnel::instances
