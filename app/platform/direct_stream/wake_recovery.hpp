#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"

namespace quarnel::platform::direct_stream {

class ScreenCaptureService;

/// After the displays wake without a system sleep: checks that frames are still fresh,
/// restarts the transport if not, and re-establishes the whole target when the restart brings
/// no fresh frame within 8 seconds. Runs on the main executor.
class DisplayWakeProbe {
 public:
  DisplayWakeProbe(base::Executor& mainExecutor, const base::Clock& clock);
  ~DisplayWakeProbe();

  // Until bound: false, +infinity, and actions that do nothing. The actions call their
  // completion when done.
  std::function<bool()> isSleepReconnectArmed = [] { return false; };
  std::function<bool()> isDirectStreamBound = [] { return false; };
  std::function<double()> secondsSinceLastRealFrame = [] { return 1e300; };
  std::function<void(std::function<void()>)> restartTransport = [](auto done) { done(); };
  std::function<void(std::function<void()>)> escalateToReestablish = [](auto done) { done(); };
  double freshFrameWindow = 5.0;
  double postRestartFrameDeadline = 8.0;
  base::Executor::Duration pollInterval = std::chrono::milliseconds(500);

  /// Starts one probe unless one runs; it clears itself when it ends.
  void start();
  void cancel();
  bool isRunning() const { return running_; }

 private:
  void poll(int generation, base::Date deadline);
  void finish(int generation);

  base::Executor& mainExecutor_;
  const base::Clock& clock_;
  base::Lifetime lifetime_;
  int generation_ = 0;
  bool running_ = false;
};

/// Holds the machine's sleep back while any copy of it is kept, up to the signal's own limit:
/// the will-sleep handler keeps it until the target is down. Empty: nothing is held.
using SleepHold = std::shared_ptr<void>;

/// The system's sleep and wake notifications, delivered on the main executor (on Linux
/// logind's PrepareForSleep signal, and the screen saver's or the display's power state for
/// the screens alone).
class SystemSleepSignal {
 public:
  struct Handlers {
    std::function<void(SleepHold)> willSleep;
    std::function<void()> didWake;
    std::function<void()> screensDidWake;
  };
  virtual ~SystemSleepSignal() = default;
  virtual void subscribe(Handlers handlers) = 0;
  virtual void unsubscribe() = 0;
};

/// Several signals delivered to the same handlers: on Linux logind's for the machine's sleep
/// and the screen saver's for the screens' own.
class SleepSignalGroup final : public SystemSleepSignal {
 public:
  explicit SleepSignalGroup(std::vector<std::shared_ptr<SystemSleepSignal>> members)
      : members_(std::move(members)) {}
  void subscribe(Handlers handlers) override {
    for (auto& member : members_) member->subscribe(handlers);
  }
  void unsubscribe() override {
    for (auto& member : members_) member->unsubscribe();
  }

 private:
  std::vector<std::shared_ptr<SystemSleepSignal>> members_;
};

/// What the observer needs of the active target coordinator.
class WakeRecoveryTarget {
 public:
  virtual ~WakeRecoveryTarget() = default;
  virtual bool isActivating() const = 0;
  virtual bool hasCurrentTarget() const = 0;
  /// Reports reconnecting, unbinds the stream and takes the target down without waiting; `done`
  /// comes on the main executor once the target is down (its agent stopped, its injector and
  /// stream unbound, its claim given back).
  virtual void reestablish(std::function<void()> done) = 0;
  /// Resolves and re-activates the target; `done` runs when finished.
  virtual void resumeAfterWake(std::function<void()> done) = 0;
};

/// Takes the active target down before the machine sleeps and brings it back 3 seconds after
/// the wake; runs the display wake probe when only the screens woke.
class SystemSleepObserver {
 public:
  struct Dependencies {
    base::Executor& mainExecutor;
    const base::Clock& clock;
    SystemSleepSignal& signal;
    ScreenCaptureService& captureService;
    /// The live preview's coordinator, or nothing.
    std::function<WakeRecoveryTarget*()> coordinator;
  };

  explicit SystemSleepObserver(Dependencies dependencies);
  ~SystemSleepObserver();

  void start();
  void stop();

  /// `hold` is kept until the target is down.
  void handleWillSleep(SleepHold hold = nullptr);
  void handleDidWake();
  void handleScreensDidWake();

  bool reconnectOnWake() const { return reconnectOnWake_; }
  bool hasResumeTask() const { return resumeTask_; }
  DisplayWakeProbe& displayWakeProbe() { return probe_; }

  static constexpr base::Executor::Duration wakeSettleDelay = std::chrono::seconds(3);

 private:
  void bindProbe();
  void startResumption();

  Dependencies deps_;
  base::Lifetime lifetime_;
  bool started_ = false;
  bool resumeTask_ = false;
  int resumeGeneration_ = 0;
  bool reconnectOnWake_ = false;
  DisplayWakeProbe probe_;
};

}  // namespace quarnel::platform::direct_stream
