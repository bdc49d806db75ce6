// The application's view of the iOS simulators on this machine through `xcrun simctl`: the
// filtered, sorted list, booting, and the reference-counted cross-instance simulator claims
// ("Simulator is already in use by <holder>."). Confined to one thread like the emulator
// manager; waits go through the injected clock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/held_claims.hpp"
#include "base/clock.hpp"
#include "base/observable.hpp"

namespace quarnel::platform {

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
  SimulatorDiscoveryService(ClaimsRegistry& claims, base::Clock& clock);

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

  bool holdsClaim(const std::string& udid) const { return heldClaims_.contains(udid); }
  std::int64_t referenceCount(const std::string& udid) const;
  const std::set<std::string>& sessionFreshUDIDs() const { return sessionFreshUDIDs_; }

  // Reads simctl's listing into availableSimulators, or sets lastError and keeps the old list.
  void parseSimulatorList(const std::string& json);
  // "com.apple.CoreSimulator.SimRuntime.iOS-18-2" → "iOS 18.2".
  static std::string runtimeDisplayName(const std::string& runtimeIdentifier);

 private:

  ClaimPayload claimPayload(const std::string& udid) const;
  bool waitForClaim(const std::string& udid, double timeoutSeconds);
  void recordRefusal(const std::string& udid);

  ClaimsRegistry& claims_;
  base::Clock& clock_;
  HeldClaims heldClaims_;
  std::set<std::string> sessionFreshUDIDs_;
  std::optional<std::string> lastSimulatorHoldersTraceSignature_;
};

}  // namespace quarnel::platform
