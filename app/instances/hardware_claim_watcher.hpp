// Keeps the device pickers' "held by" marks current: the simulator, emulator and physical
// device lists refresh their claim holders at start, whenever a sibling announces a claim of
// their kind, whenever the application becomes active, and every 30 seconds (which also
// catches holders that died without a word).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/executor.hpp"

namespace quarnel::instances {

class CrossProcessBus;
struct CrossProcessBusEvent;

// What the device services offer: each re-reads the holders of its kind and republishes them.
struct DeviceHolderRefreshers {
  std::function<void()> refreshSimulatorHolders;
  std::function<void()> refreshEmulatorHolders;
  std::function<void()> refreshDeviceHolders;
};

class HardwareClaimWatcher {
 public:
  static constexpr std::chrono::seconds kSweepInterval{30};

  // Refreshes run on `main`, the application's main loop.
  HardwareClaimWatcher(CrossProcessBus& bus, base::Executor& main, DeviceHolderRefreshers refreshers);
  ~HardwareClaimWatcher();
  HardwareClaimWatcher(const HardwareClaimWatcher&) = delete;
  HardwareClaimWatcher& operator=(const HardwareClaimWatcher&) = delete;

  // On the main thread. Start refreshes all three lists before it returns.
  void start();
  void stop();
  bool isStarted() const;

  // The shell calls this when the application becomes active (in place of the platform's
  // did-become-active notification); ignored while stopped.
  void applicationDidBecomeActive();

  // On the main thread: what an announced claim, a sweep and an activation run.
  void handleClaimsEvent(const CrossProcessBusEvent& event);
  void refreshAll();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::instances
