// A private message bus for one test, and a stand-in for logind or a screen saver on it: a
// peer that takes a bus name and sends PrepareForSleep or ActiveChanged the way the service
// does, or the way an impostor would.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <string>
#include <sys/types.h>
#include <vector>

struct DBusConnection;

namespace quarnel::testing {

/// A dbus-daemon of its own, listening on a socket in a new temporary folder. The constructor
/// returns once the daemon has printed its address, that is once it accepts connections, or
/// throws std::runtime_error when that does not happen within a few seconds. The destructor
/// stops the daemon, reaps it and removes the folder.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void stop();

  std::filesystem::path folder_;
  std::string address_;
  pid_t pid_ = -1;
};

/// Who sends the signal and how. The defaults are logind's own.
struct SleepSignalSender {
  /// The well-known name taken before sending; empty: the connection's unique name only.
  std::string wellKnownName = "org.freedesktop.login1";
  std::string path = "/org/freedesktop/login1";
  std::string interface = "org.freedesktop.login1.Manager";
  std::string member = "PrepareForSleep";
  /// Send the signal straight to every other connection on the bus instead of broadcasting.
  bool directedToEveryPeer = false;
};

/// One connection to a bus holding the sender's name from construction to destruction
/// (throws std::runtime_error when the bus refuses either). Holding logind's name, it answers
/// method calls as logind does (Inhibit with a descriptor of its own), on a thread of its own,
/// until the name is given back: a listener that asks for a sleep lock is never left waiting.
class LogindStandIn {
 public:
  LogindStandIn(const std::string& busAddress, SleepSignalSender sender = {});
  ~LogindStandIn();
  LogindStandIn(const LogindStandIn&) = delete;
  LogindStandIn& operator=(const LogindStandIn&) = delete;

  /// Sends PrepareForSleep once for each value, in order, and returns once the bus has routed
  /// them all, so anything sent later by any peer reaches a listener after them.
  void prepareForSleep(const std::vector<bool>& values) { send(values); }
  /// The same for whatever one-flag signal the sender names.
  void send(const std::vector<bool>& values);

 private:
  void serve();
  // Runs `job` on the serving thread, the connection's only user while it runs, and returns
  // once it has.
  void onServer(std::function<void()> job);

  SleepSignalSender sender_;
  DBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable done_;
  std::function<void()> job_;
  std::exception_ptr failure_;  // what the last job threw, thrown again on the caller's thread
  bool stopping_ = false;
  std::vector<int> heldEnds_;  // our end of each descriptor given out
  std::thread thread_;
};

/// logind's Inhibit method on a bus: holds logind's name from construction to destruction
/// (throws std::runtime_error when the bus refuses it) and answers every Inhibit(what, who,
/// why, mode) call with a descriptor of its own making, whose closing on the caller's side it
/// can tell. Other methods get an error reply. Calls are served on a thread of its own.
class LogindInhibitService {
 public:
  struct Call {
    std::string what, who, why, mode;
  };

  explicit LogindInhibitService(const std::string& busAddress);
  ~LogindInhibitService();
  LogindInhibitService(const LogindInhibitService&) = delete;
  LogindInhibitService& operator=(const LogindInhibitService&) = delete;

  /// Every Inhibit call so far, in order.
  std::vector<Call> calls() const;
  /// Whether every copy of the descriptor given for the call (0-based) has been closed, waiting
  /// up to `within` for it: the bus daemon that carried the descriptor drops its own copy only
  /// after it has passed it on, so the caller may close its copy first.
  bool released(std::size_t call, std::chrono::milliseconds within = std::chrono::milliseconds(0)) const;
  /// Sends PrepareForSleep once for each value from logind's own connection, in order, and
  /// returns once they have been flushed to the bus.
  void prepareForSleep(const std::vector<bool>& values);

 private:
  void serve();

  std::condition_variable sent_;
  std::vector<bool> toSend_;

  DBusConnection* connection_ = nullptr;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<int> heldEnds_;  // our end of each descriptor given out
  std::thread thread_;
};

/// The desktop's screen saver as GNOME's and the freedesktop one announce it: ActiveChanged(true)
/// when the screens go to sleep, (false) when they wake.
SleepSignalSender gnomeScreenSaver();
SleepSignalSender freedesktopScreenSaver();

/// Takes logind's name on `busAddress`, sends `values` and lets the name go again.
void sendPrepareForSleep(const std::string& busAddress, const std::vector<bool>& values,
                         SleepSignalSender sender = {});

}  // namespace quarnel::testing
