/*
 * Runs a throwaway dbus-daemon and puts scripted services on it through libdbus. PrivateBus spawns
 * the daemon and learns its address through a pipe; LogindStandIn and LogindInhibitService connect
 * to such an address, register, and start a thread that pumps the connection and answers method
 * calls. While that thread runs, callers leave the connection alone: they hand over a job or
 * queued values under the mutex and wait on a condition variable. The destructors join the thread
 * before closing the connection, and close the held pipe ends last.
 */
#include "testing/logind/logind_standin.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace quarnel::testing {

namespace {

// Long enough for a loaded machine to start the daemon; the wait ends as soon as it is up.
constexpr auto busStartLimit = std::chrono::seconds(10);
// The descriptor number the daemon sees: the pipe is duplicated onto it in the child, and
// --print-address names the same number.
constexpr int addressDescriptor = 3;

// libdbus needs an error initialised before use and freed afterwards; doing both here covers the
// paths that throw. The exception copies the message, so it stays valid once the error is freed.
struct ErrorHolder {
  DBusError error;
  ErrorHolder() { dbus_error_init(&error); }
  ~ErrorHolder() { dbus_error_free(&error); }
  void throwIfSet(const std::string& what) const {
    if (dbus_error_is_set(&error)) throw std::runtime_error(what + ": " + error.message);
  }
};

// Collects text until a line break, since the address may arrive in pieces, and returns it without
// the break. The deadline covers the whole wait and does not restart with new data.
std::string readLine(int descriptor) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + busStartLimit;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("dbus-daemon did not come up in time");
    pollfd fd{descriptor, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline test, which decides whether to
    // give up.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    // End of file needs every write end closed, so the parent has to close its own copy before
    // calling this. Otherwise a daemon that died early would show up as a timeout.
    if (got == 0) throw std::runtime_error("dbus-daemon exited before printing its address");
    if (got > 0) line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

void flushThroughBus(DBusConnection* connection) {
  // The bus handles one connection's messages in order, so its reply to this call means
  // everything sent before has been routed.
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId");
  ErrorHolder error;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 10'000, &error.error);
  dbus_message_unref(call);
  // Released before the check below, which may throw; a failed call leaves no reply to release.
  if (reply) dbus_message_unref(reply);
  error.throwIfSet("the bus did not answer");
}

std::vector<std::string> otherConnections(DBusConnection* connection) {
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "ListNames");
  ErrorHolder error;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 10'000, &error.error);
  dbus_message_unref(call);
  error.throwIfSet("listing the bus's connections failed");
  char** names = nullptr;
  int count = 0;
  dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &count,
                        DBUS_TYPE_INVALID);
  const std::string self = dbus_bus_get_unique_name(connection);
  std::vector<std::string> peers;
  for (int i = 0; i < count; ++i) {
    // ListNames mixes unique names, which begin with a colon, with well-known ones. Keeping the
    // unique ones counts a peer once however many names it owns: from ":1.0", ":1.1" and
    // "org.freedesktop.login1", seen by ":1.1", just ":1.0" remains.
    if (names[i][0] == ':' && self != names[i]) peers.emplace_back(names[i]);
  }
  dbus_free_string_array(names);
  dbus_message_unref(reply);
  return peers;
}

// Answers every method call queued on the connection the way logind does: Inhibit(what, who,
// why, mode) with a descriptor whose other end `given` receives, anything else with an error.
void answerCalls(DBusConnection* connection,
                 const std::function<void(LogindInhibitService::Call, int heldEnd)>& given) {
  while (DBusMessage* message = dbus_connection_pop_message(connection)) {
    if (dbus_message_is_method_call(message, "org.freedesktop.login1.Manager", "Inhibit")) {
      // These pointers lead into `message`, so the strings must be copied, as building the Call
      // does, before the message is released.
      const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
      DBusMessage* reply = nullptr;
      if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING,
                                &why, DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID)) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
          // The read end now belongs to `given`, while the caller gets the write end. Once the
          // last copy of the write end is closed, the read end reports a hang-up, which is how a
          // released lock is noticed.
          given({what, who, why, mode}, ends[0]);
          reply = dbus_message_new_method_return(message);
          dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &ends[1], DBUS_TYPE_INVALID);
          ::close(ends[1]);  // the message holds its own duplicate until it is sent
        }
      }
      // Still empty when the arguments did not match or no pipe could be made; the error reply
      // spares the caller a wait until its own timeout.
      if (!reply) reply = dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "Inhibit(ssss) expected");
      dbus_connection_send(connection, reply, nullptr);
      dbus_message_unref(reply);
    } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
      DBusMessage* reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not served here");
      dbus_connection_send(connection, reply, nullptr);
      dbus_message_unref(reply);
    }
    // Popping handed over a reference. Signals and other messages that are not method calls are
    // dropped here without a reply.
    dbus_message_unref(message);
  }
}

}  // namespace

PrivateBus::PrivateBus() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bus-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  folder_ = pattern;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  // Keep the write end off the descriptor it is duplicated onto, so the duplicate loses
  // close-on-exec.
  const int writeEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  ::close(ends[1]);

  const std::string listen = "--address=unix:path=" + (folder_ / "bus").string();
  const std::string print = "--print-address=" + std::to_string(addressDescriptor);
  // The session configuration lets any peer own any name and send anything, which is what
  // a stand-in for logind needs; the address replaces its own listening socket.
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                        listen.c_str(), print.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, addressDescriptor);
  // Its warnings (an fd limit it may not raise as a contained root, say) go to a file beside
  // the socket, read back only when it fails to come up.
  const std::string daemonLog = (folder_ / "daemon.log").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, daemonLog.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Searches PATH for the daemon and returns the error number itself, so the check below uses that
  // value instead of errno.
  const int spawned = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(writeEnd);
  if (spawned != 0) {
    ::close(ends[0]);
    // A constructor that throws gets no destructor call, so this path removes the folder itself.
    // Resetting the id keeps it from being taken for a child process.
    pid_ = -1;
    std::filesystem::remove_all(folder_);
    throw std::system_error(spawned, std::generic_category(), "starting dbus-daemon");
  }
  try {
    address_ = readLine(ends[0]);
  } catch (const std::exception& failure) {
    ::close(ends[0]);
    // Read before stop(), which deletes the folder holding this log.
    std::ifstream log(daemonLog);
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    stop();
    throw std::runtime_error(std::string(failure.what()) + "; it said: " + said);
  }
  ::close(ends[0]);
}

PrivateBus::~PrivateBus() { stop(); }

// Can run again without harm, because the id is reset once the child is reaped. The daemon is
// waited for before the folder goes, so it is no longer using the socket and log in there.
void PrivateBus::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

LogindStandIn::LogindStandIn(const std::string& busAddress, SleepSignalSender sender)
    : sender_(std::move(sender)) {
  ErrorHolder error;
  // A private connection is not shared with other libdbus users in the process, and has to be
  // closed explicitly before its last reference is dropped.
  connection_ = dbus_connection_open_private(busAddress.c_str(), &error.error);
  error.throwIfSet("connecting the logind stand-in");
  // With this flag on, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection_, FALSE);
  // An empty name skips the request and leaves just the unique name. Without queueing, a name
  // owned by someone else comes back as a refusal with no error set, so the first throw below
  // passes and the second one reports it.
  if (!dbus_bus_register(connection_, &error.error) ||
      (!sender_.wellKnownName.empty() &&
       dbus_bus_request_name(connection_, sender_.wellKnownName.c_str(),
                             DBUS_NAME_FLAG_DO_NOT_QUEUE, &error.error) !=
           DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)) {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    error.throwIfSet("registering the logind stand-in");
    throw std::runtime_error("the stand-in's name is taken: " + sender_.wellKnownName);
  }
  // Started last, when the name is held and the other members are ready; from here on the
  // connection belongs to this thread until it is joined.
  thread_ = std::thread([this] { serve(); });
}

LogindStandIn::~LogindStandIn() {
  {
    std::lock_guard lock(mutex_);
    // serve() reads the flag under the same mutex, usually within one 20 ms read. After the join
    // this thread is the connection's sole user.
    stopping_ = true;
  }
  thread_.join();
  // Giving the name back explicitly, rather than by disconnecting, makes the bus announce the
  // change before this returns, so the next stand-in can take it at once. A call the bus routed
  // to the name before that is queued ahead of the bus's reply and is answered before leaving.
  if (!sender_.wellKnownName.empty()) {
    dbus_bus_release_name(connection_, sender_.wellKnownName.c_str(), nullptr);
  }
  answerCalls(connection_, [this](LogindInhibitService::Call, int heldEnd) { heldEnds_.push_back(heldEnd); });
  dbus_connection_flush(connection_);
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
  for (int end : heldEnds_) ::close(end);
}

// Emptying `job_` is the signal that the job has finished. Taking `failure_` out with exchange
// clears it, so an old exception is not thrown again after a later job.
void LogindStandIn::onServer(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  job_ = std::move(job);
  done_.wait(lock, [this] { return !job_; });
  if (auto failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void LogindStandIn::serve() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (job_) {
        // An exception leaving the thread would end the process, so it is stored for the caller.
        // The job runs with `mutex_` held and must neither lock it nor call onServer, which would
        // deadlock.
        try {
          job_();
        } catch (...) {
          failure_ = std::current_exception();
        }
        job_ = nullptr;
        done_.notify_all();
      }
      if (stopping_) return;
    }
    // Waits up to 20 ms for traffic without holding the mutex, so a caller can post a job
    // meanwhile. That wait also bounds how long a new job normally sits idle.
    dbus_connection_read_write(connection_, 20);
    answerCalls(connection_, [this](LogindInhibitService::Call, int heldEnd) { heldEnds_.push_back(heldEnd); });
    dbus_connection_flush(connection_);
  }
}

void LogindStandIn::send(const std::vector<bool>& values) {
  onServer([&] {
    // Peers are listed when the job runs, so one that connects later gets nothing. A single empty
    // destination stands for a broadcast. For {true, false} and two peers, four signals go out:
    // true to both, then false to both.
    std::vector<std::string> destinations;
    if (sender_.directedToEveryPeer) destinations = otherConnections(connection_);
    else destinations.emplace_back();
    for (const bool value : values) {
      for (const auto& destination : destinations) {
        DBusMessage* signal = dbus_message_new_signal(sender_.path.c_str(), sender_.interface.c_str(),
                                                      sender_.member.c_str());
        dbus_bool_t argument = value ? TRUE : FALSE;
        dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &argument, DBUS_TYPE_INVALID);
        if (!destination.empty()) dbus_message_set_destination(signal, destination.c_str());
        dbus_connection_send(connection_, signal, nullptr);
        dbus_message_unref(signal);
      }
    }
    // Waits for the bus's answer before the job counts as done, so send() returns with the signals
    // already routed.
    flushThroughBus(connection_);
  });
}

// The fields not named keep their defaults, so the signal is broadcast rather than directed.
SleepSignalSender gnomeScreenSaver() {
  return {.wellKnownName = "org.gnome.ScreenSaver",
          .path = "/org/gnome/ScreenSaver",
          .interface = "org.gnome.ScreenSaver",
          .member = "ActiveChanged"};
}

SleepSignalSender freedesktopScreenSaver() {
  return {.wellKnownName = "org.freedesktop.ScreenSaver",
          .path = "/org/freedesktop/ScreenSaver",
          .interface = "org.freedesktop.ScreenSaver",
          .member = "ActiveChanged"};
}

void sendPrepareForSleep(const std::string& busAddress, const std::vector<bool>& values,
                         SleepSignalSender sender) {
  // The temporary lives until the end of this statement, so its destructor has given the name back
  // before the function returns.
  LogindStandIn(busAddress, std::move(sender)).prepareForSleep(values);
}

LogindInhibitService::LogindInhibitService(const std::string& busAddress) {
  ErrorHolder error;
  connection_ = dbus_connection_open_private(busAddress.c_str(), &error.error);
  error.throwIfSet("connecting to the bus");
  dbus_connection_set_exit_on_disconnect(connection_, FALSE);
  if (!dbus_bus_register(connection_, &error.error) ||
      dbus_bus_request_name(connection_, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error.error) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    // Copied before the clean-up. A refusal because the name has an owner sets no error, hence the
    // fallback text.
    const std::string why = dbus_error_is_set(&error.error) ? error.error.message : "name refused";
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    throw std::runtime_error("taking logind's name: " + why);
  }
  thread_ = std::thread([this] { serve(); });
}

LogindInhibitService::~LogindInhibitService() {
  // The serving loop tests this atomic flag once per round, so the join may take about one 50 ms
  // read.
  stopping_ = true;
  thread_.join();
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
  for (int end : heldEnds_) ::close(end);
}

// Returns a copy made under the lock, since the serving thread may append at any moment.
std::vector<LogindInhibitService::Call> LogindInhibitService::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool LogindInhibitService::released(std::size_t call, std::chrono::milliseconds within) const {
  int end = -1;
  {
    std::lock_guard lock(mutex_);
    // A call that has not arrived yet gives false at once; `within` covers the wait for the
    // release, not for the call.
    if (call >= heldEnds_.size()) return false;
    end = heldEnds_[call];  // closed only by the destructor
  }
  // The write end given out is gone once the read end reports a hang-up (or end of file);
  // poll returns as soon as it does.
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watch{end, POLLIN, 0};
    // A negative timeout would make poll wait forever, so time already used up becomes 0. With the
    // default `within` of 0 this is a single look at the pipe.
    const int ready = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready == 1) return (watch.revents & (POLLHUP | POLLIN)) != 0;
    // An interrupted poll tries again with the time that is left; a timeout or another failure
    // counts as not released.
    if (ready == 0 || errno != EINTR) return false;
  }
}

void LogindInhibitService::prepareForSleep(const std::vector<bool>& values) {
  std::unique_lock lock(mutex_);
  // The lock is held from here until the wait begins, so the serving thread cannot take the values
  // and notify before this caller is listening. An empty list with nothing queued returns at once.
  toSend_.insert(toSend_.end(), values.begin(), values.end());
  sent_.wait(lock, [this] { return toSend_.empty(); });
}

void LogindInhibitService::serve() {
  while (!stopping_) {
    std::vector<bool> signals;
    {
      std::lock_guard lock(mutex_);
      // Takes the whole batch in one step, so the mutex is free during the bus traffic below and
      // values queued meanwhile go out in the next round.
      signals.swap(toSend_);
    }
    for (const bool value : signals) {
      DBusMessage* signal =
          dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
      dbus_bool_t argument = value ? TRUE : FALSE;
      dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &argument, DBUS_TYPE_INVALID);
      dbus_connection_send(connection_, signal, nullptr);
      dbus_message_unref(signal);
    }
    if (!signals.empty()) {
      // The round trip comes before the notification, so waiters are woken after the bus has
      // routed the batch.
      flushThroughBus(connection_);
      sent_.notify_all();
    }
    dbus_connection_read_write(connection_, 50);
    answerCalls(connection_, [this](Call call, int heldEnd) {
      // Both lists grow under one lock, so an index into calls() also finds its pipe end in
      // released().
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
      heldEnds_.push_back(heldEnd);
    });
    dbus_connection_flush(connection_);
  }
}

}  // namespace quarnel::testing
