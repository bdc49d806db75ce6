#include "app/platform/direct_stream/logind_sleep_signal.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/platform/log_category.hpp"

namespace quarnel::platform::direct_stream {

namespace {

constexpr const char* busName = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";
constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";
constexpr const char* standardSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

// The daemon forwards only what these rules select, and checks a well-known sender name
// against its current owner itself. A signal sent directly to our connection bypasses match
// rules, so the listener checks the sender again against the owner it tracks.
constexpr const char* ownerChangeRule =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'";
constexpr const char* prepareForSleepRule =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

void warn(const std::string& text) {
  diagnose(DiagnosticLevel::warning, LogCategory::Sleep, "[LogindSleepSignal] " + text);
}

bool equals(const char* text, const char* expected) {
  return text != nullptr && std::string_view(text) == expected;
}

struct DBusErrorHolder {
  DBusError error;
  DBusErrorHolder() { dbus_error_init(&error); }
  ~DBusErrorHolder() { dbus_error_free(&error); }
  std::string text() const {
    return dbus_error_is_set(&error) ? std::string(error.message ? error.message : error.name)
                                     : std::string("unknown error");
  }
};

}  // namespace

namespace internal {

struct LogindListener {
  using Status = LogindSleepSignal::Status;
  using Handlers = SystemSleepSignal::Handlers;

  std::string address;
  base::Executor* executor = nullptr;
  std::shared_ptr<std::atomic<bool>> reportedUnavailable;
  // The owner lives on the main thread and is reset there by unsubscribe; the listener thread
  // and every posted delivery hold it only weakly, so nothing is delivered afterwards.
  std::shared_ptr<Handlers> ownedHandlers;
  std::weak_ptr<Handlers> handlers;

  mutable std::mutex mutex;
  mutable std::condition_variable statusChanged;
  Status status = Status::connecting;

  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread thread;

  void setStatus(Status next) {
    {
      std::lock_guard lock(mutex);
      status = next;
    }
    statusChanged.notify_all();
  }

  void giveUp(const std::string& why) {
    if (!reportedUnavailable->exchange(true)) {
      warn(why + "; the device will not be taken down before sleep or brought back after wake.");
    }
    setStatus(Status::unavailable);
  }

  void deliver(bool sleeping) {
    executor->post([weak = handlers, sleeping] {
      auto alive = weak.lock();
      if (!alive) return;
      const auto& handler = sleeping ? alive->willSleep : alive->didWake;
      if (handler) handler();
    });
  }

  void run();
};

}  // namespace internal

namespace {

// One connection to the bus, driven without a blocking call: every exchange is a message
// queued at once and answered through the filter, and the loop waits on the connection's
// watches and the stop pipe together, so a stop is seen even while the bus is silent.
class BusSession {
 public:
  using Listener = internal::LogindListener;
  using Status = LogindSleepSignal::Status;

  explicit BusSession(Listener& listener) : listener_(listener) {}
  ~BusSession() {
    if (!connection_) return;
    dbus_connection_remove_filter(connection_, &BusSession::filter, this);
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  void run() {
    if (!open() || !sendSetup()) return;
    while (!failed_) {
      if (!waitAndHandle()) return;  // asked to stop
      while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      if (!failed_ && !dbus_connection_get_is_connected(connection_)) fail("the system bus went away");
    }
  }

 private:
  bool open() {
    // Tests and other parts of the process may hold connections of their own on other threads.
    dbus_threads_init_default();
    DBusErrorHolder error;
    connection_ = dbus_connection_open_private(listener_.address.c_str(), &error.error);
    if (!connection_) {
      fail("no system bus answered at " + listener_.address + " (" + error.text() + ")");
      return false;
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    if (!dbus_connection_add_filter(connection_, &BusSession::filter, this, nullptr) ||
        !dbus_connection_set_watch_functions(connection_, &BusSession::addWatch,
                                             &BusSession::removeWatch, &BusSession::toggleWatch,
                                             this, nullptr)) {
      fail("out of memory while connecting to the system bus");
      return false;
    }
    return true;
  }

  bool sendSetup() {
    const bool sent = callBus("Hello", nullptr, &helloSerial_) &&
                      callBus("AddMatch", ownerChangeRule, &ownerRuleSerial_) &&
                      callBus("AddMatch", prepareForSleepRule, &sleepRuleSerial_) &&
                      callBus("GetNameOwner", logindName, &ownerSerial_);
    if (!sent) fail("out of memory while talking to the system bus");
    return sent;
  }

  bool callBus(const char* method, const char* argument, dbus_uint32_t* serial) {
    DBusMessage* message = dbus_message_new_method_call(busName, busPath, busName, method);
    if (!message) return false;
    bool ok = argument == nullptr ||
              dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
    ok = ok && dbus_connection_send(connection_, message, serial);
    dbus_message_unref(message);
    return ok;
  }

  // Waits for the bus or the stop pipe; false when a stop was asked for.
  bool waitAndHandle() {
    std::vector<pollfd> fds{{listener_.wakeRead, POLLIN, 0}};
    std::vector<DBusWatch*> polled;
    for (DBusWatch* watch : watches_) {
      if (!dbus_watch_get_enabled(watch)) continue;
      const unsigned flags = dbus_watch_get_flags(watch);
      short events = 0;
      if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
      if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
      fds.push_back({dbus_watch_get_unix_fd(watch), events, 0});
      polled.push_back(watch);
    }
    while (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno != EINTR) {
        fail("waiting on the system bus failed");
        return true;
      }
    }
    if (fds[0].revents != 0) return false;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      const short revents = fds[i + 1].revents;
      // An earlier watch's handling may have removed this one.
      if (revents == 0 || std::find(watches_.begin(), watches_.end(), polled[i]) == watches_.end())
        continue;
      unsigned flags = 0;
      if (revents & POLLIN) flags |= DBUS_WATCH_READABLE;
      if (revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
      if (revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
      if (revents & POLLERR) flags |= DBUS_WATCH_ERROR;
      dbus_watch_handle(polled[i], flags);
    }
    return true;
  }

  void fail(const std::string& why) {
    failed_ = true;
    listener_.giveUp(why);
  }

  DBusHandlerResult handle(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
      handleReply(message, type == DBUS_MESSAGE_TYPE_ERROR);
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
      fail("the system bus went away");
    } else if (dbus_message_is_signal(message, busName, "NameOwnerChanged")) {
      handleOwnerChange(message);
    } else if (dbus_message_is_signal(message, logindManager, "PrepareForSleep")) {
      handlePrepareForSleep(message);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  void handleReply(DBusMessage* message, bool isError) {
    // The daemon stamps its own name on what it sends; a peer cannot.
    if (!equals(dbus_message_get_sender(message), busName)) return;
    const dbus_uint32_t serial = dbus_message_get_reply_serial(message);
    if (serial == ownerSerial_) {
      // An error here is "no owner yet": logind may start later, and its arrival is an
      // ownership change.
      const char* owner = nullptr;
      if (!isError && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &owner,
                                            DBUS_TYPE_INVALID)) {
        logindOwner_ = owner;
      }
      listener_.setStatus(Status::listening);
      return;
    }
    if (!isError) return;
    if (serial == helloSerial_) {
      fail("the system bus at " + listener_.address + " refused to register this connection (" +
           errorText(message) + ")");
    } else if (serial == ownerRuleSerial_ || serial == sleepRuleSerial_) {
      fail("the system bus refused to forward logind's sleep signal (" + errorText(message) + ")");
    }
  }

  static std::string errorText(DBusMessage* message) {
    const char* text = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
      return text;
    const char* name = dbus_message_get_error_name(message);
    return name ? name : "unknown error";
  }

  void handleOwnerChange(DBusMessage* message) {
    if (!equals(dbus_message_get_sender(message), busName) ||
        !equals(dbus_message_get_path(message), busPath))
      return;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                               &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) ||
        !equals(name, logindName))
      return;
    if (*newOwner == '\0') {
      logindOwner_.reset();
    } else {
      logindOwner_ = newOwner;
    }
  }

  void handlePrepareForSleep(DBusMessage* message) {
    const char* sender = dbus_message_get_sender(message);
    if (!logindOwner_ || sender == nullptr || *logindOwner_ != sender ||
        !equals(dbus_message_get_path(message), logindPath))
      return;
    dbus_bool_t sleeping = FALSE;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID))
      return;
    listener_.deliver(sleeping != FALSE);
  }

  static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<BusSession*>(self)->handle(message);
  }
  static dbus_bool_t addWatch(DBusWatch* watch, void* self) {
    static_cast<BusSession*>(self)->watches_.push_back(watch);
    return TRUE;
  }
  static void removeWatch(DBusWatch* watch, void* self) {
    auto& watches = static_cast<BusSession*>(self)->watches_;
    watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
  }
  // Enabled state is read afresh before every wait.
  static void toggleWatch(DBusWatch*, void*) {}

  Listener& listener_;
  DBusConnection* connection_ = nullptr;
  std::vector<DBusWatch*> watches_;
  bool failed_ = false;
  dbus_uint32_t helloSerial_ = 0;
  dbus_uint32_t ownerRuleSerial_ = 0;
  dbus_uint32_t sleepRuleSerial_ = 0;
  dbus_uint32_t ownerSerial_ = 0;
  std::optional<std::string> logindOwner_;
};

}  // namespace

void internal::LogindListener::run() {
  BusSession(*this).run();
  std::lock_guard lock(mutex);
  if (status == Status::connecting) status = Status::stopped;
  statusChanged.notify_all();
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
  listener->reportedUnavailable = reportedUnavailable_;
  listener->ownedHandlers = std::make_shared<Handlers>(std::move(handlers));
  listener->handlers = listener->ownedHandlers;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    listener->giveUp("could not make the sleep listener's stop pipe");
    listener_ = std::move(listener);
    return;
  }
  listener->wakeRead = pipeEnds[0];
  listener->wakeWrite = pipeEnds[1];
  listener->thread = std::thread([raw = listener.get()] { raw->run(); });
  listener_ = std::move(listener);
}

void LogindSleepSignal::unsubscribe() {
  if (!listener_) return;
  auto listener = std::move(listener_);
  listener->ownedHandlers.reset();
  if (listener->thread.joinable()) {
    const char byte = 1;
    while (::write(listener->wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    listener->thread.join();
  }
  if (listener->wakeRead >= 0) ::close(listener->wakeRead);
  if (listener->wakeWrite >= 0) ::close(listener->wakeWrite);
}

LogindSleepSignal::Status LogindSleepSignal::status() const {
  if (!listener_) return Status::stopped;
  std::lock_guard lock(listener_->mutex);
  return listener_->status;
}

LogindSleepSignal::Status LogindSleepSignal::waitWhile(Status current,
                                                      std::chrono::milliseconds limit) const {
  if (!listener_) return Status::stopped;
  std::unique_lock lock(listener_->mutex);
  listener_->statusChanged.wait_for(lock, limit, [&] { return listener_->status != current; });
  return listener_->status;
}

}  // namespace quarnel::platform::direct_stream
