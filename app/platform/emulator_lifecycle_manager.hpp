// Everything the application does to Android emulators as whole devices: which AVDs run, the
// adb serial of an AVD, launching an emulator and waiting for Android to boot, stopping one an
// earlier run left behind, and this window's reference-counted cross-instance AVD claims.
// Only emulators this process launched are driven: one the boot ledger marks as an earlier
// run's is restarted fresh, one started outside the application is refused.
//
// Safe to call from several threads: the main loop refreshes claim holders while the device
// queue, the importer's build worker and the agent preflight boot, claim and release. Its own
// state is kept under one lock that is never held while a tool runs; launching, claiming and
// killing are serialised by a second lock, so two callers never boot or stop the same
// emulator at once (a second claim waits for the first to finish). The observables belong to
// the main executor, which the window binds them on: they are set and their subscribers
// called there only. A change made on another thread is posted there as a snapshot of the
// state, and a snapshot older than one already shown is dropped, so the last value each
// shows is the current one. Workers read the accessors, which may be read from any thread.
// Operations block while a tool runs, and every wait goes through the injected clock. The end
// of a launched emulator's process is applied on the main executor as soon as it is noticed,
// so nothing reads a quit emulator as running until the next operation.
#pragma once

#include <sys/types.h>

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
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::platform {

class ProcessRunner;

class EmulatorLifecycleManager {
 public:
  // Made on the thread `mainExecutor` runs on, where the observables are set and the ends of
  // launched emulators are applied.
  EmulatorLifecycleManager(const ProcessRunner& runner, ClaimsRegistry& claims, base::Clock& clock,
                           base::Executor& mainExecutor);
  ~EmulatorLifecycleManager();
  EmulatorLifecycleManager(const EmulatorLifecycleManager&) = delete;
  EmulatorLifecycleManager& operator=(const EmulatorLifecycleManager&) = delete;

  // Published state (main executor). Set through the operations below only.
  base::Observable<std::vector<std::string>> availableAVDs;
  base::Observable<std::optional<std::string>> runningEmulator;
  base::Observable<bool> isStartingEmulator{false};
  base::Observable<std::optional<std::string>> lastError;
  base::Observable<std::map<std::string, ClaimHolderInfo>> emulatorHolders;

  // One more reference to the AVD's claim with a fresh emulator of this process running for it.
  bool claim(const std::string& avdName);
  // Claims (one reference), launches "-avd NAME -no-snapshot -no-window" and waits 120 s for
  // the boot; gives the reference back on failure.
  bool startEmulator(const std::string& avdName);
  bool acquireClaim(const std::string& avdName);
  void release(const std::string& avdName);
  void refreshClaimHolders();
  // Publishes the AVDs the SDK lists (ADBLocator::listDevices).
  void publishAVDs(std::vector<std::string> names);

  // The published values, readable from any thread.
  std::vector<std::string> availableAVDNames() const;
  std::optional<std::string> currentError() const;
  std::optional<std::string> runningEmulatorName() const;
  std::map<std::string, ClaimHolderInfo> claimHolders() const;

  std::set<std::string> runningAVDNames();
  std::optional<std::string> serialForAVD(const std::string& avdName);
  std::optional<std::string> firstRunningEmulatorSerial();
  bool isEmulatorRunning();
  bool waitForBoot(const std::string& avdName, double timeoutSeconds);
  // Quit request, a terminate signal after half the time-out, a kill signal at the time-out.
  bool killEmulator(const std::string& avdName, double timeoutSeconds);

  // Applies the ends of launched emulator processes noticed since the last call. Every
  // operation above does this first, and each end noticed posts it to the main executor.
  void processEndedEmulators();

  bool holdsClaim(const std::string& avdName) const;
  std::int64_t referenceCount(const std::string& avdName) const;
  bool isSessionFresh(const std::string& avdName) const;
  std::optional<pid_t> launchedProcess(const std::string& avdName) const;

  // "-avd " + the name with every "." escaped + "( |$)", for pgrep/pkill -f.
  static std::string emulatorArgumentPattern(const std::string& avdName);

 private:
  struct Terminations;

  std::vector<std::string> emulatorSerials(const std::string& adb);
  std::optional<std::string> avdNameOfSerial(const std::string& adb, const std::string& serial);
  bool processMatches(const std::string& avdName);
  void sleepSeconds(double seconds);
  void setError(std::optional<std::string> error);
  struct Snapshot {
    std::vector<std::string> avds;
    std::optional<std::string> running;
    bool starting = false;
    std::optional<std::string> error;
    std::map<std::string, ClaimHolderInfo> holders;
  };
  // Takes the state under the lock and has the main executor show it: at once when called
  // there, else posted. Called with mutex_ not held.
  void publish();
  // Sets the observables to `snapshot` (main executor).
  void show(Snapshot snapshot, const std::function<bool()>& current);

  const ProcessRunner& runner_;
  ClaimsRegistry& claims_;
  base::Clock& clock_;
  base::Executor& main_;
  std::shared_ptr<Terminations> terminations_;

  mutable std::mutex mutex_;  // the fields below
  HeldClaims heldClaims_;
  std::set<std::string> sessionFreshAVDs_;
  std::map<std::string, pid_t> emulatorProcesses_;
  std::vector<std::string> avds_;
  std::optional<std::string> running_;
  int starting_ = 0;  // launches waiting for their boot
  std::optional<std::string> error_;
  std::map<std::string, ClaimHolderInfo> holders_;

  base::SnapshotPublisher<Snapshot> snapshots_;

  // One launch, claim or kill at a time; recursive since a claim may launch.
  std::recursive_mutex lifecycleMutex_;
  // Declared last: an end posted to the main executor finds the manager gone before its state.
  base::Lifetime lifetime_;
};

}  // namespace quarnel::platform
