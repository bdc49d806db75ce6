// Whether local-network access works, inferred from a probe; the gate polls it every second
// while it is on screen. The probe and the prompt are seams: on Linux there is no permission
// to ask for, so the system probe reports ready at once and the prompt sends nothing (no
// multicast datagram ever leaves this program). Main executor only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::ui::shell {

enum class ProbeState { ready, waitingPolicyDenied, failedPolicyDenied, failed, cancelled };

class LocalNetworkProbe {
 public:
  virtual ~LocalNetworkProbe() = default;
  // Starts browsing; `report` runs on the main executor for every state and result change
  // (`resultsChanged` true for a change of the browse results).
  virtual void start(std::function<void(ProbeState state, bool resultsChanged)> report) = 0;
  virtual void cancel() = 0;
};

class LocalNetworkPrompt {
 public:
  virtual ~LocalNetworkPrompt() = default;
  virtual void provoke() = 0;
  virtual void reset() = 0;
  virtual void openPrivacySettings() = 0;
};

// Linux: ready at once, prompt traffic none.
std::unique_ptr<LocalNetworkProbe> systemLocalNetworkProbe(base::Executor& main);
std::unique_ptr<LocalNetworkPrompt> systemLocalNetworkPrompt();

class PermissionsManager {
 public:
  static constexpr std::string_view kLastGrantedKey = "Quarnel.PermissionsManager.LastLocalNetworkGranted";
  static constexpr std::chrono::milliseconds kGrantDelay{1500};
  static constexpr std::chrono::milliseconds kPollInterval{1000};
  static constexpr std::chrono::milliseconds kReprobeDelay{1000};

  // Restores the last verdict, then starts probing.
  PermissionsManager(base::Executor& main, base::UserDefaults defaults,
                     std::function<std::unique_ptr<LocalNetworkProbe>()> makeProbe,
                     std::unique_ptr<LocalNetworkPrompt> prompt);
  ~PermissionsManager();
  PermissionsManager(const PermissionsManager&) = delete;
  PermissionsManager& operator=(const PermissionsManager&) = delete;

  base::Observable<bool>& localNetworkGranted() { return granted_; }
  base::Observable<bool>& localNetworkPolicyDenied() { return denied_; }

  void startPolling();
  void stopPolling();
  bool polling() const { return polling_; }
  // "Open Settings", or "Reset & Retry" while the policy refuses access.
  void requestLocalNetworkPermission();

 private:
  void probe();
  void handle(ProbeState state, bool resultsChanged);
  void setGranted(bool granted);
  void tick(std::uint64_t generation);

  base::Executor& main_;
  base::UserDefaults defaults_;
  std::function<std::unique_ptr<LocalNetworkProbe>()> makeProbe_;
  std::unique_ptr<LocalNetworkPrompt> prompt_;
  std::unique_ptr<LocalNetworkProbe> probe_;
  base::Observable<bool> granted_{false};
  base::Observable<bool> denied_{false};
  bool polling_ = false;
  std::uint64_t pollGeneration_ = 0;
  std::shared_ptr<PermissionsManager*> alive_;
};

}  // namespace quarnel::ui::shell
