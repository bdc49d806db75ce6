/*
 * Runs a private D-Bus connection on the calling thread and tells a client how many of the
 * configured sources have an owner and which boolean signals they send. Setup only queues
 * messages; replies, ownership changes and signals all come back through one filter, which libdbus
 * calls while the run loop dispatches. State needs no lock because the loop, the filter and the
 * client's callbacks share that thread. A session ends with true when a stop was asked for, and
 * with false after one failure was reported.
 */
#include "app/platform/direct_stream/internal/bus_signal_session.hpp"

#include <dbus/dbus.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string_view>

namespace quarnel::platform::direct_stream::internal {

namespace {

// The daemon's bus name is also the name of its interface, so this one string serves as
// destination, interface and expected sender.
constexpr const char* busName = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";

bool equals(const char* text, std::string_view expected) {
  // libdbus returns null for a header field the message lacks, and a string_view must not be built
  // from null.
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

// The daemon forwards only what these rules select, and checks a well-known sender name
// against its current owner itself. A signal sent directly to our connection bypasses match
// rules, so the session checks the sender again against the owner it tracks.
std::string ownerChangeRule(const std::string& name) {
  return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
         name + "'";
}

std::string signalRule(const BusSignalSource& source) {
  std::string rule = "type='signal',sender='" + source.name + "'";
  // Without a path the rule matches the signal from any object of the sender.
  if (!source.path.empty()) rule += ",path='" + source.path + "'";
  return rule + ",interface='" + source.interface + "',member='" + source.member + "'";
}

// Every exchange is a message queued at once and answered through the filter, and the loop
// waits on the connection's watches and the stop descriptor together, so a stop is seen even
// while the bus is silent.
class BusSession {
 public:
  // Both arguments are held by reference and must outlive the session. The vectors are sized here
  // so that one index means the same source in the options, the serials and the owners.
  BusSession(const BusSessionOptions& options, BusSignalClient& client)
      : options_(options), client_(client), ownerSerials_(options.sources.size(), 0),
        owners_(options.sources.size()) {}
  ~BusSession() {
    if (!connection_) return;
    // The callbacks hold a pointer to this object, so they are taken off before it goes. A private
    // connection has to be closed before its last reference is dropped.
    dbus_connection_remove_filter(connection_, &BusSession::filter, this);
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  bool run() {
    if (!open() || !sendSetup()) return false;
    while (!failed_) {
      if (!waitAndHandle()) return true;  // asked to stop
      // Dispatch handles one message at a time. Messages already read from the socket would not
      // wake the next poll, so the queue is emptied before waiting again.
      while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      if (!failed_ && !dbus_connection_get_is_connected(connection_)) fail(wentAway());
    }
    return false;
  }

 private:
  std::string wentAway() const { return "the " + options_.busLabel + " went away"; }

  bool open() {
    // Tests and other parts of the process may hold connections of their own on other threads.
    dbus_threads_init_default();
    DBusErrorHolder error;
    // Private, because a shared connection could be in use elsewhere in the process and must not
    // be closed by one user.
    connection_ = dbus_connection_open_private(options_.address.c_str(), &error.error);
    if (!connection_) {
      fail("no " + options_.busLabel + " answered at " + options_.address + " (" + error.text() + ")");
      return false;
    }
    // Losing the bus should end this session through fail, not the whole process.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    if (!dbus_connection_add_filter(connection_, &BusSession::filter, this, nullptr) ||
        !dbus_connection_set_watch_functions(connection_, &BusSession::addWatch,
                                             &BusSession::removeWatch, &BusSession::toggleWatch,
                                             this, nullptr)) {
      fail("out of memory while connecting to the " + options_.busLabel);
      return false;
    }
    return true;
  }

  bool sendSetup() {
    // The daemon accepts nothing from a new connection before Hello, so it is queued first.
    bool sent = callBus("Hello", nullptr, &helloSerial_);
    for (const auto& source : options_.sources) {
      dbus_uint32_t serial = 0;
      sent = sent && callBus("AddMatch", ownerChangeRule(source.name).c_str(), &serial);
      ruleSerials_.push_back(serial);
      sent = sent && callBus("AddMatch", signalRule(source).c_str(), &serial);
      ruleSerials_.push_back(serial);
    }
    // Asked after the rules are queued: the daemon works in order, so an owner that changes after
    // its answer is still announced by NameOwnerChanged.
    for (std::size_t i = 0; sent && i < options_.sources.size(); ++i) {
      sent = callBus("GetNameOwner", options_.sources[i].name.c_str(), &ownerSerials_[i]);
    }
    if (!sent) fail("out of memory while talking to the " + options_.busLabel);
    unanswered_ = options_.sources.size();
    // With no sources there is no owner reply to bring the count to zero, so listening is
    // announced here.
    if (sent && unanswered_ == 0) client_.busListening();
    return sent;
  }

  bool callBus(const char* method, const char* argument, dbus_uint32_t* serial) {
    DBusMessage* message = dbus_message_new_method_call(busName, busPath, busName, method);
    if (!message) return false;
    bool ok = argument == nullptr ||
              dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
    // Queues the message without waiting and stores its serial, by which handleReply recognizes
    // the answer. The connection takes a reference of its own, so ours is released either way.
    ok = ok && dbus_connection_send(connection_, message, serial);
    dbus_message_unref(message);
    return ok;
  }

  // Waits for the bus or the stop descriptor; false when a stop was asked for.
  bool waitAndHandle() {
    // The stop descriptor takes slot 0, which is why polled[i] belongs to fds[i + 1] below.
    std::vector<pollfd> fds{{options_.stopDescriptor, POLLIN, 0}};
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
    int ready = 0;
    // A wait interrupted by a system signal starts over with the full interval.
    while ((ready = ::poll(fds.data(), fds.size(), client_.idleIntervalMilliseconds())) < 0) {
      if (errno != EINTR) {
        fail("waiting on the " + options_.busLabel + " failed");
        return true;
      }
    }
    if (ready == 0) {
      client_.busIdle();
      return true;
    }
    // Any event counts as a stop, a hangup or error included, and it is looked at before the bus,
    // so a stop wins when both are ready.
    if (fds[0].revents != 0) return false;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      const short revents = fds[i + 1].revents;
      // An earlier watch's handling may have removed this one.
      if (revents == 0 || std::find(watches_.begin(), watches_.end(), polled[i]) == watches_.end())
        continue;
      unsigned flags = 0;
      if (revents & POLLIN) flags |= DBUS_WATCH_READABLE;
      if (revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
      // poll reports hangups and errors without being asked for them, and libdbus needs both to
      // notice a dead connection.
      if (revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
      if (revents & POLLERR) flags |= DBUS_WATCH_ERROR;
      dbus_watch_handle(polled[i], flags);
    }
    return true;
  }

  void fail(const std::string& why) {
    // A lost connection can be noticed both in the filter and in the run loop; the client hears of
    // the first failure alone.
    if (failed_) return;
    failed_ = true;
    client_.busFailed(why);
  }

  // The ownership test has to come before the general signal case, which would otherwise take the
  // daemon's signal for one from a source. Every message is marked as handled, so a method call
  // from a peer gets no automatic error reply from libdbus.
  DBusHandlerResult handle(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
      handleReply(message, type == DBUS_MESSAGE_TYPE_ERROR);
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
      fail(wentAway());
    } else if (dbus_message_is_signal(message, busName, "NameOwnerChanged")) {
      handleOwnerChange(message);
    } else if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
      handleSourceSignal(message);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  void handleReply(DBusMessage* message, bool isError) {
    // The daemon stamps its own name on what it sends; a peer cannot.
    if (!equals(dbus_message_get_sender(message), busName)) return;
    const dbus_uint32_t serial = dbus_message_get_reply_serial(message);
    const auto asked = std::find(ownerSerials_.begin(), ownerSerials_.end(), serial);
    // Real serials are not 0, so 0 can mark a question as answered, and a repeated reply is not
    // counted twice.
    if (serial != 0 && asked != ownerSerials_.end()) {
      *asked = 0;
      // An error here is "no owner yet": the service may start later, and its arrival is an
      // ownership change.
      const char* owner = nullptr;
      if (!isError && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &owner,
                                            DBUS_TYPE_INVALID)) {
        owners_[static_cast<std::size_t>(asked - ownerSerials_.begin())] = owner;
      }
      // Reports wait for the last answer. With two sources of which one has an owner, the first
      // reply takes the count from 2 to 1 in silence; the second takes it to 0 and reports
      // listening, then 1 owner.
      if (--unanswered_ == 0) {
        client_.busListening();
        client_.busOwnersChanged(ownedCount());
      }
      return;
    }
    // Successful replies to Hello and AddMatch need no action; an error to either ends the
    // session.
    if (!isError) return;
    if (serial == helloSerial_) {
      fail("the " + options_.busLabel + " at " + options_.address +
           " refused to register this connection (" + errorText(message) + ")");
    } else if (std::find(ruleSerials_.begin(), ruleSerials_.end(), serial) != ruleSerials_.end()) {
      fail("the " + options_.busLabel + " refused to forward " + options_.signalLabel + " (" +
           errorText(message) + ")");
    }
  }

  static std::string errorText(DBusMessage* message) {
    const char* text = nullptr;
    // The first argument of an error is its readable text by convention; without one the error's
    // name is used.
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
      return text;
    const char* name = dbus_message_get_error_name(message);
    return name ? name : "unknown error";
  }

  // Counts sources, not names: two sources under one name count as two.
  std::size_t ownedCount() const {
    return static_cast<std::size_t>(
        std::count_if(owners_.begin(), owners_.end(), [](const auto& owner) { return owner.has_value(); }));
  }

  void handleOwnerChange(DBusMessage* message) {
    if (!equals(dbus_message_get_sender(message), busName) ||
        !equals(dbus_message_get_path(message), busPath))
      return;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                               &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
      return;
    bool changed = false;
    // Goes through all sources, since several may share the name.
    for (std::size_t i = 0; i < options_.sources.size(); ++i) {
      if (!equals(name, options_.sources[i].name)) continue;
      // An empty new owner means the name was given up and nobody took it over.
      if (*newOwner == '\0') {
        owners_[i].reset();
      } else {
        owners_[i] = newOwner;
      }
      changed = true;
    }
    // While owner questions are open a change is stored silently, and the last answer then reports
    // the total.
    if (changed && unanswered_ == 0) client_.busOwnersChanged(ownedCount());
  }

  void handleSourceSignal(DBusMessage* message) {
    const char* sender = dbus_message_get_sender(message);
    if (sender == nullptr) return;
    for (std::size_t i = 0; i < options_.sources.size(); ++i) {
      const auto& source = options_.sources[i];
      // A signal carries its sender's unique name, such as :1.42, not the well-known one, so it is
      // compared with the tracked owner. Until that owner is known the source's signals are
      // dropped.
      if (!owners_[i] || *owners_[i] != sender ||
          !equals(dbus_message_get_interface(message), source.interface) ||
          !equals(dbus_message_get_member(message), source.member) ||
          (!source.path.empty() && !equals(dbus_message_get_path(message), source.path)))
        continue;
      dbus_bool_t value = FALSE;
      // A signal whose first argument is not a boolean is ignored.
      if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID))
        return;
      client_.busSignal(i, value != FALSE);
      // The first source that fits takes the signal; later ones with the same description do not
      // see it.
      return;
    }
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

  const BusSessionOptions& options_;
  BusSignalClient& client_;
  DBusConnection* connection_ = nullptr;
  // Owned by libdbus, which calls removeWatch before a watch becomes invalid.
  std::vector<DBusWatch*> watches_;
  bool failed_ = false;
  dbus_uint32_t helloSerial_ = 0;
  // Two entries for each source, the ownership rule and the signal rule; a refusal of either is
  // fatal.
  std::vector<dbus_uint32_t> ruleSerials_;
  std::vector<dbus_uint32_t> ownerSerials_;
  // Owner questions still open; the client gets no owner count until this reaches 0.
  std::size_t unanswered_ = 0;
  std::vector<std::optional<std::string>> owners_;
};

}  // namespace

// Blocks the caller until a stop or a failure, and the connection is closed before it returns.
bool runBusSignalSession(const BusSessionOptions& options, BusSignalClient& client) {
  return BusSession(options, client).run();
}

bool waitReadable(int descriptor, int milliseconds) {
  pollfd fd{descriptor, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&fd, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  // A hangup or error on the descriptor also counts as ready; a timeout or a failed poll gives
  // false. Negative milliseconds wait without limit.
  return ready > 0;
}

}  // namespace quarnel::platform::direct_stream::internal
