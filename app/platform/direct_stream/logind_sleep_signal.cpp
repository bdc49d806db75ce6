#include "app/platform/direct_stream/logind_sleep_signal.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <dbus/dbus.h>

#include "app/platform/direct_stream/internal/bus_signal_session.hpp"
#include "app/platform/direct_stream/internal/signal_listener_thread.hpp"
#include "app/platform/log_category.hpp"

namespace quarnel::platform::direct_stream {

namespace {

constexpr const char* standardSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

void warn(const std::string& text) {
  diagnose(DiagnosticLevel::warning, LogCategory::Sleep, "[LogindSleepSignal] " + text);
}

// Answers within this: a logind that holds the call longer holds the listener's stop too.
constexpr int kInhibitCallMs = 2000;

// logind's "delay" sleep lock: while its descriptor is open, a suspend waits (up to logind's
// InhibitDelayMaxSec) for the will-sleep handler to have run and the descriptor to be closed.
// The descriptor, or -1 when logind gave none (no logind on the bus: nothing to warn about).
int takeDelayLock(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  int descriptor = -1;
  std::string failure;
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (connection) {
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (dbus_bus_register(connection, &error)) {
      if (DBusMessage* call = dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                                           "org.freedesktop.login1.Manager", "Inhibit")) {
        const char* what = "sleep";
        const char* who = "Quarnel";
        const char* why = "Taking the device under test down before the system sleeps";
        const char* mode = "delay";
        dbus_message_append_args(call, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING, &why,
                                 DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kInhibitCallMs, &error);
        dbus_message_unref(call);
        if (reply) {
          if (!dbus_message_get_args(reply, &error, DBUS_TYPE_UNIX_FD, &descriptor, DBUS_TYPE_INVALID)) descriptor = -1;
          dbus_message_unref(reply);
        }
      }
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  const bool noLogind = dbus_error_is_set(&error) && (std::strcmp(error.name, DBUS_ERROR_SERVICE_UNKNOWN) == 0 ||
                                                     std::strcmp(error.name, DBUS_ERROR_NAME_HAS_NO_OWNER) == 0);
  if (descriptor < 0 && dbus_error_is_set(&error) && !noLogind)
    warn(std::string("no delay lock on sleep: ") + error.message + "; the device may be taken down only after the wake.");
  dbus_error_free(&error);
  return descriptor;
}

}  // namespace

namespace internal {

// The lock a will-sleep hands to its handler: closed when the handler's hold is let go or when
// the limit has passed on the main loop, whichever comes first, from whichever thread.
struct HandedLock {
  std::mutex mutex;
  int descriptor = -1;

  explicit HandedLock(int taken) : descriptor(taken) {}
  ~HandedLock() { close(); }
  void close() {
    std::lock_guard lock(mutex);
    if (descriptor >= 0) ::close(std::exchange(descriptor, -1));
  }
};

// The delay lock held between a wake (or the subscription) and the next will-sleep: taken on the
// listener thread, handed to the will-sleep handler.
struct DelayLock {
  std::mutex mutex;
  int descriptor = -1;

  void hold(int taken) {
    std::lock_guard lock(mutex);
    if (descriptor >= 0) ::close(descriptor);
    descriptor = taken;
  }
  void release() { hold(-1); }
  // Hands the lock held over to the caller: a wake that comes before the main loop has run the
  // will-sleep handler takes a new lock, which that handler's end must not let go.
  std::shared_ptr<HandedLock> detach() {
    std::lock_guard lock(mutex);
    return std::make_shared<HandedLock>(std::exchange(descriptor, -1));
  }
};

struct LogindListener final : BusSignalClient {
  using Status = LogindSleepSignal::Status;
  using Handlers = SystemSleepSignal::Handlers;

  std::string address;
  base::Executor* executor = nullptr;
  std::chrono::milliseconds holdLimit{0};
  std::shared_ptr<std::atomic<bool>> reportedUnavailable;
  // The owner lives on the main thread and is reset there by unsubscribe; the listener thread
  // and every posted delivery hold it only weakly, so nothing is delivered afterwards.
  std::shared_ptr<Handlers> ownedHandlers;
  std::weak_ptr<Handlers> handlers;

  SignalListenerStatus<Status> status{Status::connecting};
  SignalListenerThread thread;
  std::shared_ptr<DelayLock> delayLock = std::make_shared<DelayLock>();

  void giveUp(const std::string& why) {
    if (!reportedUnavailable->exchange(true)) {
      warn(why + "; the device will not be taken down before sleep or brought back after wake.");
    }
    status.set(Status::unavailable);
  }

  // The will-sleep handler keeps the lock until the target is down, so the suspend waits for
  // the teardown, though never longer than the limit; after a wake a new lock is taken for the
  // next sleep.
  void deliver(bool sleeping) {
    if (!sleeping) {
      delayLock->hold(takeDelayLock(address));
      executor->post([weak = handlers] {
        if (auto alive = weak.lock(); alive && alive->didWake) alive->didWake();
      });
      return;
    }
    auto handed = delayLock->detach();
    // The limit counts from the signal: a main loop that is late to run the handler uses it up.
    executor->postAfter(holdLimit, [handed] { handed->close(); });
    executor->post([weak = handlers, handed = std::move(handed)]() mutable {
      // Let go at once should the handler not run, or not keep the hold.
      SleepHold hold(static_cast<void*>(handed.get()), [handed](void*) { handed->close(); });
      handed.reset();
      if (auto alive = weak.lock(); alive && alive->willSleep) alive->willSleep(std::move(hold));
    });
  }

  void busFailed(const std::string& why) override { giveUp(why); }
  void busListening() override {
    delayLock->hold(takeDelayLock(address));
    status.set(Status::listening);
  }
  void busSignal(std::size_t, bool sleeping) override { deliver(sleeping); }

  void run();
};

}  // namespace internal

void internal::LogindListener::run() {
  internal::runBusSignalSession({.address = address,
                                 .busLabel = "system bus",
                                 .signalLabel = "logind's sleep signal",
                                 .sources = {{.name = "org.freedesktop.login1",
                                              .path = "/org/freedesktop/login1",
                                              .interface = "org.freedesktop.login1.Manager",
                                              .member = "PrepareForSleep"}},
                                 .stopDescriptor = thread.stopDescriptor()},
                                *this);
  status.replace(Status::connecting, Status::stopped);
}

LogindSleepSignal::LogindSleepSignal(base::Executor& mainExecutor)
    : LogindSleepSignal(mainExecutor, Options{}) {}

LogindSleepSignal::LogindSleepSignal(base::Executor& mainExecutor, Options options)
    : mainExecutor_(mainExecutor), options_(std::move(options)) {}

LogindSleepSignal::~LogindSleepSignal() { unsubscribe(); }

std::string LogindSleepSignal::systemBusAddress() {
  const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : standardSystemBus;
}

void LogindSleepSignal::subscribe(Handlers handlers) {
  unsubscribe();
  auto listener = std::make_shared<internal::LogindListener>();
  listener->address = options_.busAddress.empty() ? systemBusAddress() : options_.busAddress;
  listener->executor = &mainExecutor_;
  listener->holdLimit = options_.sleepHoldLimit;
  listener->reportedUnavailable = reportedUnavailable_;
  listener->ownedHandlers = std::make_shared<Handlers>(std::move(handlers));
  listener->handlers = listener->ownedHandlers;
  if (!listener->thread.start([raw = listener.get()] { raw->run(); })) {
    listener->giveUp("could not make the sleep listener's stop pipe");
  }
  listener_ = std::move(listener);
}

void LogindSleepSignal::unsubscribe() {
  if (!listener_) return;
  auto listener = std::move(listener_);
  listener->ownedHandlers.reset();
  listener->thread.stop();
  listener->delayLock->release();  // nothing to delay for any more
}

LogindSleepSignal::Status LogindSleepSignal::status() const {
  return listener_ ? listener_->status.get() : Status::stopped;
}

LogindSleepSignal::Status LogindSleepSignal::waitWhile(Status current,
                                                      std::chrono::milliseconds limit) const {
  return listener_ ? listener_->status.waitWhile(current, limit) : Status::stopped;
}

}  // namespace quarnel::platform::direct_stream
