// The system's sleep signal on Linux: logind's PrepareForSleep on the system bus, read by a
// listener thread of its own and handed to the main executor as will-sleep and did-wake.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/platform/direct_stream/wake_recovery.hpp"
#include "base/executor.hpp"

namespace quarnel::platform::direct_stream {

namespace internal {
struct LogindListener;
}

/// Listens for `PrepareForSleep(true)` (the machine is about to sleep → `willSleep`) and
/// `PrepareForSleep(false)` (it woke → `didWake`) of `org.freedesktop.login1.Manager` at
/// "/org/freedesktop/login1". Only signals sent by the connection that currently owns the
/// name "org.freedesktop.login1" count, broadcast or directed: any other peer on the bus can
/// send the same member, and a forged will-sleep would take the active target down.
///
/// logind has no "screens woke" signal of its own, so `screensDidWake` is never delivered by
/// this source.
///
/// A "delay" sleep lock of logind's is held from the subscription on: the will-sleep handler
/// gets it as its SleepHold, and the suspend waits until every copy of that hold is gone (the
/// target is down) or `Options::sleepHoldLimit` has passed, whichever comes first. Each wake
/// takes a new lock for the next sleep.
///
/// When no system bus answers (no socket, refused, authentication or registration failed, or
/// the bus goes away later) the listener logs one warning for the life of this object and
/// delivers nothing; the application keeps working without sleep recovery.
///
/// subscribe, unsubscribe and destruction belong to the main executor's thread, where the
/// handlers also run; the executor must outlive this object. No handler runs after unsubscribe() returns, not even one whose signal
/// arrived just before it.
class LogindSleepSignal final : public SystemSleepSignal {
 public:
  struct Options {
    /// A D-Bus address ("unix:path=…") to use in place of the system bus. Empty: the address
    /// in `DBUS_SYSTEM_BUS_ADDRESS`, else the standard system bus socket.
    std::string busAddress;
    /// The longest a will-sleep handler's hold keeps the suspend waiting: as long as the device
    /// agent's shutdown is waited for. logind's InhibitDelayMaxSec may cut it shorter.
    std::chrono::milliseconds sleepHoldLimit = std::chrono::seconds(30);
  };

  enum class Status {
    stopped,     ///< not subscribed
    connecting,  ///< connecting, authenticating and installing the match rules
    listening,   ///< rules installed and logind's current owner known
    unavailable  ///< no bus answered or the bus went away; nothing will be delivered
  };

  explicit LogindSleepSignal(base::Executor& mainExecutor);
  LogindSleepSignal(base::Executor& mainExecutor, Options options);
  ~LogindSleepSignal() override;
  LogindSleepSignal(const LogindSleepSignal&) = delete;
  LogindSleepSignal& operator=(const LogindSleepSignal&) = delete;

  /// Starts the listener thread; a subscription already running is ended first. Never blocks
  /// on the bus.
  void subscribe(Handlers handlers) override;
  /// Stops the listener thread and waits for it; it never blocks on the bus, so this returns
  /// promptly even while a bus that does not answer is being connected.
  void unsubscribe() override;

  Status status() const;
  /// Blocks up to `limit` while the status is `current`, then returns the status.
  Status waitWhile(Status current, std::chrono::milliseconds limit) const;

  /// The address used when `Options::busAddress` is empty.
  static std::string systemBusAddress();

 private:
  base::Executor& mainExecutor_;
  Options options_;
  std::shared_ptr<internal::LogindListener> listener_;
  // Shared with every listener this object starts, so the warning is logged once in its life.
  std::shared_ptr<std::atomic<bool>> reportedUnavailable_ =
      std::make_shared<std::atomic<bool>>(false);
};

}  // namespace quarnel::platform::direct_stream
