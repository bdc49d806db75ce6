// Whether local-network access works, inferred from a probe; the gate polls it every second
// while it is on screen. The probe and the prompt are seams. A system without a local-network
// permission (Linux) has a manager that holds it granted from the start and never probes,
// polls or prompts, so the gate never shows there. Main executor only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::shell {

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


// The gate's account of what happens to the user's data, entry by entry, in order.
struct DataHandlingEntry {
  std::string_view title, text;
};
inline constexpr DataHandlingEntry kDataHandlingEntries[] = {
    {"Runs on your Mac",
     "Keyboard Type, Wait, and the Built-In commands (Go Home, Open App, Terminate App, Hit Return, Clear Text, Hit "
     "Backspace, Tap to Dismiss) execute locally and do not transmit data over the network. Memory caches are also "
     "local."},
    {"Sent to Quarnel's backend, then deleted",
     "Tap, Scroll, Drag, Visual Assert, and Wait Until send the captured screen and your prompt for analysis \u2014 to "
     "find the element you described, check the assertion, or decide the next scroll. All deleted within minutes."},
    {"Stored on Quarnel's backend",
     "Your tests, run history, per-test cost data, usage analytics and backups are kept on Quarnel's backend so they "
     "follow your account."},
};
inline constexpr std::string_view kDataHandlingHeader = "How is my data handled?";

class PermissionsManager {
 public:
  static constexpr std::string_view kLastGrantedKey = "Quarnel.PermissionsManager.LastLocalNetworkGranted";
  static constexpr std::chrono::milliseconds kGrantDelay{1500};
  static constexpr std::chrono::milliseconds kPollInterval{1000};
  static constexpr std::chrono::milliseconds kReprobeDelay{1000};

  // Restores the last verdict, then starts probing.
  // `track` sends an analytics event with its properties; none sends nothing.
  using Track = std::function<void(const std::string& event, const std::vector<std::pair<std::string, std::string>>&)>;
  PermissionsManager(base::Executor& main, base::UserDefaults defaults,
                     std::function<std::unique_ptr<LocalNetworkProbe>()> makeProbe,
                     std::unique_ptr<LocalNetworkPrompt> prompt, Track track = {});
  // Where the system asks no permission for local-network traffic: granted from the start;
  // polling and requests do nothing.
  PermissionsManager(base::Executor& main, base::UserDefaults defaults);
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
  Track track_;
  bool permissionExists_ = true;
  std::unique_ptr<LocalNetworkProbe> probe_;
  base::Observable<bool> granted_{false};
  base::Observable<bool> denied_{false};
  bool polling_ = false;
  std::uint64_t pollGeneration_ = 0;
  base::Lifetime lifetime_;
};

// The manager the program runs with. Linux asks no permission for local-network traffic, so
// it is granted from the start and the window goes straight past the gate.
std::unique_ptr<PermissionsManager> systemPermissionsManager(base::Executor& main, base::UserDefaults defaults);

}  // namespace quarnel::shell
