// The physical iPhones and iPads connected to this machine, through `xcrun devicectl`: the
// listed devices, pairing, app installs, and this instance's reference-counted claims on
// devices, so that two application instances never drive the same device at once. Waits go
// through the injected clock.
//
// Safe to call from several threads (the device queue refreshes and pairs, the agent
// lifecycle's worker claims and releases, the main loop refreshes the holders when another
// instance's claims change): its own state is kept under one lock. The observables belong to
// the main executor, which the window binds them on: they are set and their subscribers called
// there only. A change made on another thread is posted there as a snapshot of the state, and
// a snapshot older than one already shown is dropped, so the last value each shows is the
// current one. Workers read the accessors, which may be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/held_claims.hpp"
#include "base/observable_publisher.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::platform {
class ProcessRunner;
}  // namespace quarnel::platform

namespace quarnel::agent_device {

struct PhysicalDevice {
  std::string udid;
  std::string name = "Unknown Device";
  std::string modelName = "iPhone";
  std::string osVersion = "?";
  std::string connectionType = "unknown";
  bool isPaired = false;
  std::vector<std::string> potentialHostnames;

  bool operator==(const PhysicalDevice&) const = default;
};

// The devices of a devicectl JSON listing, in order; empty when the text is not of that shape.
std::vector<PhysicalDevice> parseDeviceList(const std::string& json);

class PhysicalDeviceService {
 public:
  static constexpr const char* logTag = "[DeviceAgent]";

  // Made on the thread `main` runs on, where the observables are set.
  PhysicalDeviceService(const platform::ProcessRunner& runner, platform::ClaimsRegistry& claims, base::Clock& clock,
                        base::Executor& main);
  ~PhysicalDeviceService();
  PhysicalDeviceService(const PhysicalDeviceService&) = delete;
  PhysicalDeviceService& operator=(const PhysicalDeviceService&) = delete;

  // Published state (main executor).
  base::Observable<std::vector<PhysicalDevice>> discoveredDevices;
  base::Observable<bool> isScanning{false};
  base::Observable<bool> pairingInProgress{false};
  base::Observable<std::optional<std::string>> lastError;
  base::Observable<std::map<std::string, platform::ClaimHolderInfo>> deviceHolders;

  void refreshDevices();
  // Claims the device and pairs it; true when both succeeded (the claim then stays held).
  bool claim(const std::string& udid);
  bool tryClaim(const std::string& udid);
  void release(const std::string& udid);
  bool installApp(const std::string& udid, const std::string& appPath);
  void refreshClaimHolders();

  std::int64_t referenceCount(const std::string& udid) const;
  // The listed devices (discoveredDevices' value), readable from any thread.
  std::vector<PhysicalDevice> deviceList() const;
  // The text lastError shows (or is about to show), readable from any thread.
  std::optional<std::string> currentError() const;

 private:
  struct Snapshot {
    std::vector<PhysicalDevice> devices;
    bool scanning = false;
    bool pairing = false;
    std::optional<std::string> error;
    std::map<std::string, platform::ClaimHolderInfo> holders;
  };
  void setError(std::optional<std::string> error);
  // Takes the state under the lock and has the main executor show it: at once when called
  // there, else posted. Called with the lock not held.
  void publish();
  // Sets the observables to `snapshot` (main executor).
  void show(Snapshot snapshot, const std::function<bool()>& current);

  const platform::ProcessRunner& runner_;
  platform::ClaimsRegistry& claims_;
  base::Clock& clock_;
  base::CancellationToken token_;

  mutable std::mutex mutex_;  // the fields below
  platform::HeldClaims heldClaims_;
  std::vector<PhysicalDevice> devices_;
  int scanning_ = 0;  // listings in progress
  int pairing_ = 0;   // pairings in progress
  std::optional<std::string> error_;
  std::map<std::string, platform::ClaimHolderInfo> holders_;

  // Declared last: a snapshot posted to the main executor finds the service gone before its state.
  base::SnapshotPublisher<Snapshot> snapshots_;
};

}  // namespace quarnel::agent_device
