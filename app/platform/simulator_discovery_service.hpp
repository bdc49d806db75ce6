// The application's view of the iOS simulators on this machine through `xcrun simctl`: the
// filtered, sorted list, booting, and the reference-counted cross-instance simulator claims
// ("Simulator is already in use by <holder>."). Waits go through the injected clock.
//
// Safe to call from several threads (the main loop, the device queue and the agent lifecycle's
// worker all refresh, claim and release): its own state is kept under one lock. The
// observables belong to the main executor, which the window binds them on: they are set and
// their subscribers called there only. A change made on another thread is posted there as a
// snapshot of the state, and a snapshot older than one already shown is dropped, so the last
// value each observable shows is the current one. Workers read the accessors below, which
// may be read from any thread and are current at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/held_claims.hpp"
#include "base/observable_publisher.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/expected.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::platform {

class ProcessRunner;

struct SimulatorDevice {
  enum class DeviceState { booted, shutdown, creating, unknown };

  std::string udid;
  std::string name;
  std::string runtime;  // "iOS 18.2"
  DeviceState state = DeviceState::unknown;
  std::optional<std::string> deviceTypeIdentifier;

  bool operator==(const SimulatorDevice&) const = default;
};

std::string_view rawValue(SimulatorDevice::DeviceState state);

class SimulatorDiscoveryService {
 public:
  // Made on the thread `main` runs on, where the observables are set.
  SimulatorDiscoveryService(const ProcessRunner& runner, ClaimsRegistry& claims, base::Clock& clock,
                            base::Executor& main);
  ~SimulatorDiscoveryService();
  SimulatorDiscoveryService(const SimulatorDiscoveryService&) = delete;
  SimulatorDiscoveryService& operator=(const SimulatorDiscoveryService&) = delete;

  // Published state (main executor).

  base::Observable<std::vector<SimulatorDevice>> availableSimulators;
  base::Observable<bool> isLoading{false};
  base::Observable<std::optional<std::string>> lastError;
  base::Observable<std::map<std::string, ClaimHolderInfo>> simulatorHolders;

  void refresh();
  bool boot(const std::string& udid);
  bool acquireClaim(const std::string& udid);
  // Waits up to `timeoutSeconds` (0 or less: one attempt) for another instance to give the
  // simulator up, then brings it up fresh: one this process did not boot is shut down first.
  bool claim(const std::string& udid, double timeoutSeconds);
  void release(const std::string& udid);
  void refreshClaimHolders();
  std::vector<SimulatorDevice> bootedSimulators() const;
  // The listed simulators (availableSimulators' value), readable from any thread.
  std::vector<SimulatorDevice> simulatorList() const;
  // The text lastError shows (or is about to show), readable from any thread.
  std::optional<std::string> currentError() const;

  bool holdsClaim(const std::string& udid) const;
  std::int64_t referenceCount(const std::string& udid) const;
  std::set<std::string> sessionFreshUDIDs() const;

  // Reads simctl's listing into availableSimulators, or sets lastError and keeps the old list.
  void parseSimulatorList(const std::string& json);
  // "com.apple.CoreSimulator.SimRuntime.iOS-18-2" → "iOS 18.2".
  static std::string runtimeDisplayName(const std::string& runtimeIdentifier);

 private:
  ClaimPayload claimPayloadLocked(const std::string& udid) const;
  bool tryClaimLocked(const std::string& udid, const ClaimPayload& payload);
  bool waitForClaim(const std::string& udid, double timeoutSeconds);
  void recordRefusal(const std::string& udid);
  void setError(std::optional<std::string> error);
  // Takes a freshly read listing, or records why it could not be read and keeps the old one.
  void adopt(base::Expected<std::vector<SimulatorDevice>, std::string> simulators);
  struct Snapshot {
    std::vector<SimulatorDevice> simulators;
    bool loading = false;
    std::optional<std::string> error;
    std::map<std::string, ClaimHolderInfo> holders;
  };
  // Takes the state under the lock and has the main executor show it: at once when called
  // there, else posted. Called with the lock not held.
  void publish();
  // Sets the observables to `snapshot` (main executor).
  void show(Snapshot snapshot, const std::function<bool()>& current);

  const ProcessRunner& runner_;
  ClaimsRegistry& claims_;  // used under mutex_ only
  base::Clock& clock_;

  mutable std::mutex mutex_;  // the fields below
  HeldClaims heldClaims_;
  std::set<std::string> sessionFreshUDIDs_;
  std::optional<std::string> lastSimulatorHoldersTraceSignature_;
  std::vector<SimulatorDevice> simulators_;
  std::optional<std::string> lastError_;
  std::map<std::string, ClaimHolderInfo> holders_;
  int loading_ = 0;  // refreshes in progress

  // Declared last: a snapshot posted to the main executor finds the service gone before its state.
  base::SnapshotPublisher<Snapshot> snapshots_;
};

}  // namespace quarnel::platform
