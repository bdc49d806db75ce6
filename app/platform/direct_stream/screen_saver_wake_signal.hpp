// The screens' own sleep on Linux: the desktop's screen saver on the session bus, and the X
// display's power state where no screen saver service runs. Delivers screens-did-wake only;
// the machine's own sleep and wake come from logind.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/platform/direct_stream/wake_recovery.hpp"
#include "base/executor.hpp"

namespace quarnel::platform::direct_stream {

namespace internal {
struct ScreenSaverListener;
}

/// Follows `ActiveChanged(bool)` of the screen saver services "org.freedesktop.ScreenSaver"
/// (interface of the same name) and "org.gnome.ScreenSaver" (likewise): true means the
/// screens went to sleep, false that they woke, which is delivered as `screensDidWake`. Only
/// signals sent by the connection that currently owns the service's name count.
///
/// While neither name has an owner on the session bus, or when there is no session bus, the
/// X display's power state (its DPMS extension) is read every `displayPowerInterval`
/// instead, one short request each time; a change from standby, suspend or off back to on is
/// delivered as `screensDidWake`.
///
/// With neither a screen saver service nor a display that reports its power state, one
/// notice is logged for the life of this object and nothing is delivered.
///
/// subscribe, unsubscribe and destruction belong to the main executor's thread, where the
/// handler also runs; the executor must outlive this object. No handler runs after
/// unsubscribe() returns.
class ScreenSaverWakeSignal final : public SystemSleepSignal {
 public:
  struct Options {
    /// A D-Bus address to use in place of the session bus. Empty: `DBUS_SESSION_BUS_ADDRESS`,
    /// else "$XDG_RUNTIME_DIR/bus" when that socket exists.
    std::string busAddress;
    /// The X display whose power state is read. Empty: `DISPLAY`; none: no display power.
    std::string display;
    std::chrono::milliseconds displayPowerInterval{2000};
  };

  enum class Status {
    stopped,       ///< not subscribed
    connecting,    ///< connecting to the session bus and asking for the services' owners
    screenSaver,   ///< a screen saver service owns its name and is followed
    displayPower,  ///< no screen saver service: the display's power state is read
    none           ///< neither source is there; nothing will be delivered until one comes
  };

  explicit ScreenSaverWakeSignal(base::Executor& mainExecutor);
  ScreenSaverWakeSignal(base::Executor& mainExecutor, Options options);
  ~ScreenSaverWakeSignal() override;
  ScreenSaverWakeSignal(const ScreenSaverWakeSignal&) = delete;
  ScreenSaverWakeSignal& operator=(const ScreenSaverWakeSignal&) = delete;

  /// Starts the listener thread; a subscription already running is ended first.
  void subscribe(Handlers handlers) override;
  /// Stops the listener thread and waits for it; it returns promptly even while a bus or a
  /// display does not answer.
  void unsubscribe() override;

  Status status() const;
  /// Blocks up to `limit` while the status is `current`, then returns the status.
  Status waitWhile(Status current, std::chrono::milliseconds limit) const;

  /// The address used when `Options::busAddress` is empty; empty when there is none.
  static std::string sessionBusAddress();

 private:
  base::Executor& mainExecutor_;
  Options options_;
  std::shared_ptr<internal::ScreenSaverListener> listener_;
  std::shared_ptr<std::atomic<bool>> reportedNone_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace quarnel::platform::direct_stream
