/*
 * Sends commands over one WebSocket connection and blocks each caller until the answer with the
 * same id, an error, a cancellation or the deadline ends the wait. Callers and a dedicated I/O
 * thread share one state block under a single mutex, while socket work is posted to the I/O
 * thread. A command first waits for the connection if it is still being set up, then enters a
 * table of pending requests and is queued for writing; the read loop completes the matching entry
 * and wakes the callers. Connection events pass through one state handler, which fails pending
 * commands and schedules reconnection, and generation numbers keep events of replaced connections
 * out.
 */
#include "app/agent_device/agent_websocket_client.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "app/agent_device/internal/agent_log.hpp"
#include "base/task_group.hpp"
#include "base/cancellation.hpp"
#include "base/iso8601.hpp"
#include "base/log.hpp"
#include "base/uuid.hpp"

namespace quarnel::agent_device {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Built on first use and shared by the clients that get no clock in their settings.
base::SystemClock& systemClock() {
  static base::SystemClock clock;
  return clock;
}

// The fraction is cut off, not rounded: 2.9 gives "Command timed out after 2s" and 0.5 gives "0s".
std::string timeoutMessage(double timeoutSeconds) {
  auto whole = static_cast<long long>(std::trunc(timeoutSeconds));
  return "Command timed out after " + std::to_string(whole) + "s";
}

// Wall-clock time, since the stamp travels to another process; deadlines in this process use the
// steady clock instead, which clock adjustments do not move.
double epochMillisecondsNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() * 1000.0;
}

// One slot per thread, so a scope opened on one thread is not seen by commands sent from another.
thread_local const base::CancellationToken* openCancellation = nullptr;

}  // namespace

CommandCancellationScope::CommandCancellationScope(const base::CancellationToken& token)
    : previous_(openCancellation) {
  // Only the address is kept, so the token must outlive the scope. Scopes have to close on the
  // thread that opened them and in reverse order, or the restored pointer would be the wrong one.
  openCancellation = &token;
}

CommandCancellationScope::~CommandCancellationScope() { openCancellation = previous_; }

base::CancellationToken CommandCancellationScope::current() {
  return openCancellation ? *openCancellation : base::CancellationToken{};
}

// The base class is initialised first, so describe() reads the message before it is moved into
// message_. message() therefore returns the bare text, without the prefix describe() adds.
AgentClientError::AgentClientError(Kind kind, std::string message)
    : Error(describe(kind, message)), kind_(kind), message_(std::move(message)) {}

std::string AgentClientError::describe(Kind kind, const std::string& message) {
  switch (kind) {
    case Kind::sendFailed:
      return "Failed to send command: " + message;
    case Kind::connectionLost:
      return "Connection lost: " + message;
    case Kind::agentError:
      return "Agent error: " + message;
    // The message is ignored for this kind, which is why the throw sites pass an empty one.
    case Kind::notConnected:
      return "Not connected to XCUITest agent";
  }
  return message;
}

std::string_view rawValue(AgentWebSocketClient::ConnectionStateKind kind) {
  using K = AgentWebSocketClient::ConnectionStateKind;
  switch (kind) {
    case K::disconnected:
      return "disconnected";
    case K::connecting:
      return "connecting";
    case K::connected:
      return "connected";
    case K::reconnecting:
      return "reconnecting";
    case K::failed:
      return "failed";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a newly added state.
  return "disconnected";
}

// One WebSocket connection. Lives on the I/O thread; `generation` tells its events apart from
// those of a connection that has since been replaced.
struct Connection {
  Connection(asio::io_context& io, std::uint64_t generation)
      : resolver(io), ws(io), generation(generation) {}
  tcp::resolver resolver;
  websocket::stream<beast::tcp_stream> ws;
  // Holds the message being read; it is emptied after each message, since a read appends to what
  // is already there.
  beast::flat_buffer buffer;
  std::deque<std::pair<std::string, std::string>> outgoing;  // (id, bytes)
  // True while a write is outstanding. A Beast stream allows one write at a time, so further
  // messages queue in `outgoing` meanwhile.
  bool writing = false;
  // Set once the WebSocket handshake has succeeded; until then post() refuses messages.
  bool ready = false;
  bool cancelled = false;  // touched on the I/O thread only
  std::uint64_t generation;
};

// Methods ending in Locked, and complete(), expect `mutex` to be held by the caller. Methods that
// run as I/O handlers take it themselves, so calling those with it held would deadlock. Handlers
// keep only a weak reference to this object and give up when it is gone.
struct AgentWebSocketClient::Impl : std::enable_shared_from_this<Impl> {
  using Outcome = std::variant<std::monostate, AgentResponse, std::exception_ptr>;
  // Shared by a table and the blocked thread, so the thread can still read the outcome after the
  // entry has left the table.
  struct Waiter {
    Outcome outcome;
    bool done() const { return !std::holds_alternative<std::monostate>(outcome); }
  };
  enum class Event { ready, failed, cancelled };

  Impl(std::string host, std::uint16_t port, Settings settings)
      : settings(settings), host(std::move(host)), port(port) {
    // The clock is not owned and must outlive the client, because reconnection tasks sleep on it.
    clock = settings.reconnectClock ? settings.reconnectClock : &systemClock();
    // Started in the constructor's body, when every member the thread uses already exists. It
    // holds a plain `this`, which is why shutdown() has to join it.
    ioThread = std::thread([this] { io.run(); });
  }

  // Runs on the owner's thread before the last reference goes, so that no handler of the I/O
  // thread or a reconnection task ever ends up destroying the object it runs in.
  void shutdown() {
    // Cuts short a reconnection delay, so that joinAll() below need not sit out the rest of it.
    lifetime.cancel();
    {
      std::lock_guard lock(mutex);
      // From here on connection events are ignored and a waking reconnection task opens nothing.
      released = true;
      if (connection) cancelConnectionLocked(connection);
      connection.reset();
    }
    // Must run without the mutex: a reconnection task takes it after its sleep, and joining with
    // it held would deadlock.
    tasks.joinAll();
    work.reset();
    io.stop();
    if (ioThread.joinable()) ioThread.join();
  }

  Settings settings;
  base::Clock* clock = nullptr;
  base::CancellationToken lifetime;
  asio::io_context io;
  // Keeps io.run() from returning while there is nothing to do, as before the first connect().
  asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
  std::thread ioThread;
  base::TaskGroup tasks;

  mutable std::mutex mutex;
  // One condition serves every waiting command, so wake-ups use notify_all and each thread
  // rechecks its own waiter.
  std::condition_variable changed;
  bool released = false;
  std::string host;
  std::uint16_t port;
  std::shared_ptr<Connection> connection;
  // Number of the newest connection. It grows with each one opened, so an event carrying a lower
  // number belongs to a replaced connection.
  std::uint64_t currentGeneration = 0;
  ConnectionState state;
  // Commands handed over for sending and not yet answered, by command id. Whoever completes a
  // waiter also removes its entry, so a second outcome for the same id finds nothing.
  std::map<std::string, std::shared_ptr<Waiter>> pendingRequests;
  std::set<std::string> quietRequestIDs;
  std::set<std::string> forceFailedRequestIDs;
  bool autoReconnect = true;
  // Attempts since the last connect() or the last established connection.
  int reconnectAttempt = 0;
  // True from the scheduling of an attempt until that attempt is ready or has failed; it prevents
  // a second one from being scheduled alongside.
  bool isReconnecting = false;
  // Commands waiting for a connection, under random keys of their own rather than command ids.
  std::map<std::string, std::shared_ptr<Waiter>> connectionWaiters;
  // Tells a connection closed after a receive error, which is to be re-established, from one
  // closed by disconnect().
  bool needsReconnectOnCancel = false;

  // ---- connection (algorithms 1, 2, 7, 8) -------------------------------------------------

  void connectLocked() {
    if (connection) return;
    state = {ConnectionStateKind::connecting, {}};
    reconnectAttempt = 0;
    needsReconnectOnCancel = false;
    openConnectionLocked();
  }

  void openConnectionLocked() {
    // The new generation takes effect at once, so events still queued for an older connection no
    // longer count.
    auto conn = std::make_shared<Connection>(io, ++currentGeneration);
    connection = conn;
    conn->ws.read_message_max(settings.maxMessageBytes);
    // Host and port are copied under the mutex, because the posted handler runs without it. Port 0
    // selects 80.
    std::string endpointHost = host;
    std::uint16_t endpointPort = port == 0 ? 80 : port;
    std::weak_ptr<Impl> weak = weak_from_this();
    asio::post(io, [weak, conn, endpointHost, endpointPort] {
      if (auto self = weak.lock()) self->startConnecting(conn, endpointHost, endpointPort);
    });
  }

  void startConnecting(const std::shared_ptr<Connection>& conn, const std::string& endpointHost,
                       std::uint16_t endpointPort) {
    if (conn->cancelled) return;
    auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(settings.handshakeTimeoutSeconds));
    // The timer starts before the name lookup, so time spent there counts against the TCP connect.
    beast::get_lowest_layer(conn->ws).expires_after(timeout);
    std::weak_ptr<Impl> weak = weak_from_this();
    conn->resolver.async_resolve(
        endpointHost, std::to_string(endpointPort),
        [weak, conn, endpointHost](beast::error_code ec, tcp::resolver::results_type results) {
          auto self = weak.lock();
          // Cancelled operations still call their handlers, so each handler checks the flag before
          // going on.
          if (!self || conn->cancelled) return;
          if (ec) return self->deliver(conn, Event::failed, ec.message());
          beast::get_lowest_layer(conn->ws).async_connect(
              results, [weak, conn, endpointHost](beast::error_code ec, const tcp::endpoint&) {
                auto self = weak.lock();
                if (!self || conn->cancelled) return;
                if (ec) return self->deliver(conn, Event::failed, ec.message());
                self->onTcpConnected(conn, endpointHost);
              });
        });
  }

  void onTcpConnected(const std::shared_ptr<Connection>& conn, const std::string& endpointHost) {
    auto& socket = beast::get_lowest_layer(conn->ws).socket();
    // A silent peer is noticed about 11 seconds after its last traffic.
    int on = 1, idle = 5, interval = 2, count = 3;
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The WebSocket stream has timers of its own. The TCP deadline left running would cut into the
    // handshake and later reads.
    beast::get_lowest_layer(conn->ws).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(settings.handshakeTimeoutSeconds));
    // A quiet connection is normal between commands, so no idle limit applies. Dead peers are left
    // to the TCP keepalive set above: 5 s idle plus 3 probes 2 s apart, 5 + 3 × 2 = 11 s.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;  // the host sends no WebSocket pings of its own
    conn->ws.set_option(timeouts);
    std::weak_ptr<Impl> weak = weak_from_this();
    conn->ws.async_handshake(endpointHost, "/", [weak, conn](beast::error_code ec) {
      auto self = weak.lock();
      if (!self || conn->cancelled) return;
      if (ec) return self->deliver(conn, Event::failed, ec.message());
      // Set before the state turns connected, so a command released by that change finds the
      // connection ready to write.
      conn->ready = true;
      self->deliver(conn, Event::ready, {});
    });
  }

  void deliver(const std::shared_ptr<Connection>& conn, Event event, const std::string& description) {
    bool startReceiving = false;
    {
      std::lock_guard lock(mutex);
      if (released || conn->generation != currentGeneration) return;  // a replaced connection
      startReceiving = handleConnectionStateLocked(event, description);
    }
    // Started after the mutex is released, as reading needs only the I/O thread.
    if (startReceiving) receiveNext(conn);
  }

  // Answers whether receiving should start on the connection.
  bool handleConnectionStateLocked(Event event, const std::string& description) {
    switch (event) {
      case Event::ready:
        state = {ConnectionStateKind::connected, {}};
        reconnectAttempt = 0;
        isReconnecting = false;
        // Commands held back during connecting or reconnecting go on from here.
        resumeConnectionWaitersLocked();
        // A disconnect() may already have dropped the connection while this event was on its way;
        // then no reading starts.
        return connection != nullptr;
      case Event::failed:
        state = {ConnectionStateKind::failed, description};
        // Only commands already handed over fail. Those still waiting for a connection keep
        // waiting through the retries.
        failAllPendingRequestsLocked("Connection failed: " + description);
        connection.reset();
        // The attempt that just failed is over; with the flag still set, scheduleReconnectLocked()
        // would return at once and the retries would stop after the first. If a retry is
        // scheduled, `reconnecting` replaces `failed` under the same lock, so state() does not
        // show the failure in between.
        isReconnecting = false;
        scheduleReconnectLocked();
        return false;
      case Event::cancelled:
        connection.reset();
        if (needsReconnectOnCancel) {
          needsReconnectOnCancel = false;
          failAllPendingRequestsLocked("Connection broken");
          scheduleReconnectLocked();
        } else if (!isReconnecting) {
          state = {ConnectionStateKind::disconnected, {}};
          failAllPendingRequestsLocked("Connection cancelled");
        }
        return false;
    }
    return false;
  }

  // Reads one message and then calls itself again, so a single read is outstanding at a time.
  void receiveNext(const std::shared_ptr<Connection>& conn) {
    std::weak_ptr<Impl> weak = weak_from_this();
    conn->ws.async_read(conn->buffer, [weak, conn](beast::error_code ec, std::size_t) {
      auto self = weak.lock();
      if (!self || conn->cancelled) return;
      if (ec) return self->onReceiveError(conn);
      bool binary = conn->ws.got_binary();
      std::string bytes = beast::buffers_to_string(conn->buffer.data());
      // The bytes were copied out above; without this the next message would be appended to this
      // one.
      conn->buffer.consume(conn->buffer.size());
      if (!bytes.empty()) self->handleMessage(bytes, binary);
      if (conn->ws.is_open()) self->receiveNext(conn);
    });
  }

  void onReceiveError(const std::shared_ptr<Connection>& conn) {
    std::lock_guard lock(mutex);
    // A connection already dropped or replaced must not trigger a reconnection.
    if (released || conn != connection) return;
    // Set before the cancellation is posted. The cancelled event later reads it, fails the pending
    // commands and schedules the retry.
    needsReconnectOnCancel = true;
    cancelConnectionLocked(conn);
    connection.reset();
  }

  // Closes the socket on the I/O thread, then reports the cancellation as a state event.
  void cancelConnectionLocked(const std::shared_ptr<Connection>& conn) {
    std::weak_ptr<Impl> weak = weak_from_this();
    // post() never runs the handler inline, so the handler can take the mutex the caller holds
    // now. The captured pointer keeps the connection alive after the caller resets `connection`.
    asio::post(io, [weak, conn] {
      if (conn->cancelled) return;
      conn->cancelled = true;
      beast::error_code ignored;
      conn->resolver.cancel();
      beast::get_lowest_layer(conn->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(conn->ws).socket().close(ignored);
      if (auto self = weak.lock()) {
        std::lock_guard lock(self->mutex);
        // If connect() has opened another connection meanwhile, the generation differs and this
        // late event leaves the new state alone.
        if (!self->released && conn->generation == self->currentGeneration) {
          self->handleConnectionStateLocked(Event::cancelled, {});
        }
      }
    });
  }

  void handleMessage(const std::string& bytes, bool binary) {
    // Decoding happens before the mutex is taken, so a large answer does not hold up other
    // callers.
    auto answer = binary ? decodeBinaryAnswer(bytes) : decodeTextAnswer(bytes);
    if (!answer) return;  // not an answer: the command it meant fails with its time-out
    std::lock_guard lock(mutex);
    quietRequestIDs.erase(answer->id);
    auto it = pendingRequests.find(answer->id);
    if (it == pendingRequests.end()) return;  // late, duplicate or unknown id
    auto waiter = it->second;
    pendingRequests.erase(it);
    waiter->outcome = std::move(*answer);
    changed.notify_all();
  }

  void scheduleReconnectLocked() {
    if (!autoReconnect || isReconnecting) return;
    // With a limit of 3, the first three failures in a row each start an attempt; the next finds
    // the counter at 3, gives up and fails the commands waiting for a connection.
    if (reconnectAttempt >= maxReconnectAttempts) {
      state = {ConnectionStateKind::failed,
               "Reconnection failed after " + std::to_string(maxReconnectAttempts) + " attempts"};
      failAllConnectionWaitersLocked("Reconnection failed");
      return;
    }
    isReconnecting = true;
    ++reconnectAttempt;
    state = {ConnectionStateKind::reconnecting, {}};
    // The delay doubles with each attempt: attempt 1 waits 0.5 × 2^0 = 0.5 s, attempt 3 waits 0.5
    // × 2^2 = 2 s.
    auto delay = std::chrono::duration_cast<base::Clock::Duration>(
        std::chrono::duration<double>(0.5 * std::pow(2.0, reconnectAttempt - 1)));
    internal::agentLog(base::LogLevel::info, logTag,
                       "Reconnecting to the agent, attempt " + std::to_string(reconnectAttempt));
    std::weak_ptr<Impl> weak = weak_from_this();
    // The clock pointer and the token are captured separately, so the sleep holds no strong
    // reference to this object.
    tasks.spawn([weak, delay, clock = clock, lifetime = lifetime] {
      (void)clock->sleepFor(delay, lifetime);  // an interrupted sleep counts as ended
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->mutex);
      // Things may have changed during the sleep: disconnect() clears autoReconnect, and a
      // connection that became ready clears isReconnecting. Opening another one then would replace
      // a working connection.
      if (self->released || !self->autoReconnect || !self->isReconnecting) return;
      self->openConnectionLocked();
    });
  }

  // ---- tables (algorithms 6, 9, 10) -------------------------------------------------------

  void complete(const std::shared_ptr<Waiter>& waiter, Outcome outcome) {
    waiter->outcome = std::move(outcome);
    changed.notify_all();
  }

  void failAllPendingRequestsLocked(const std::string& message) {
    // The table is emptied before the waiters complete; clear() gives the moved-from map a
    // defined, empty state.
    auto taken = std::move(pendingRequests);
    pendingRequests.clear();
    for (auto& [id, waiter] : taken) {
      complete(waiter, std::make_exception_ptr(AgentClientError(AgentClientError::Kind::connectionLost, message)));
    }
  }

  void resumeConnectionWaitersLocked() {
    auto taken = std::move(connectionWaiters);
    connectionWaiters.clear();
    // The empty response is only a signal that the wait is over; waitForConnectionLocked() does
    // not hand it on.
    for (auto& [id, waiter] : taken) complete(waiter, AgentResponse{});
  }

  void failAllConnectionWaitersLocked(const std::string& message) {
    auto taken = std::move(connectionWaiters);
    connectionWaiters.clear();
    for (auto& [id, waiter] : taken) {
      complete(waiter, std::make_exception_ptr(AgentClientError(AgentClientError::Kind::connectionLost, message)));
    }
  }

  void failPendingRequestLocked(const std::string& id, std::exception_ptr error) {
    auto it = pendingRequests.find(id);
    if (it == pendingRequests.end()) {
      // The command is not in the table yet, for example because its deadline passed while it
      // waited for a connection. The id is marked instead, and the Cleanup in send() removes the
      // mark as the exception leaves.
      forceFailedRequestIDs.insert(id);
      return;
    }
    auto waiter = it->second;
    pendingRequests.erase(it);
    complete(waiter, error);
  }

  // ---- sending (algorithms 3, 4, 5) -------------------------------------------------------

  AgentResponse send(const AgentCommand& command, double timeoutSeconds, bool quiet,
                     const base::CancellationToken& cancellation) {
    AgentCommand stamped = command;
    stamped.sentAtEpochMs = epochMillisecondsNow();
    stamped.staleAfterSeconds = timeoutSeconds;
    // One deadline covers both waits: with a 10 s time-out, a connection that takes 3 s leaves 7 s
    // for the answer.
    auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    // Registered before the lock is taken: a token cancelled already runs the callback here
    // and now, and the callback takes the lock. The flag is read under the lock only.
    auto cancelled = std::make_shared<bool>(false);
    std::weak_ptr<Impl> weak = weak_from_this();
    // Declared before `lock`, so on leaving it is destroyed after the mutex is released, and a
    // callback running at that moment can still take the mutex.
    auto wakeOnCancel = cancellation.onCancelWhileHeld([weak, cancelled] {
      if (auto self = weak.lock()) {
        std::lock_guard lock(self->mutex);
        *cancelled = true;
        self->changed.notify_all();
      }
    });
    std::unique_lock lock(mutex);
    if (quiet) quietRequestIDs.insert(stamped.id);
    // Declared after `lock`, so it runs with the mutex still held on every way out, exceptions
    // included. It refers to stamped.id, which is declared earlier and outlives it.
    struct Cleanup {
      Impl& impl;
      const std::string& id;
      ~Cleanup() {
        impl.quietRequestIDs.erase(id);
        impl.forceFailedRequestIDs.erase(id);
      }
    } cleanup{*this, stamped.id};
    // Takes the command out of the table before the exception is thrown, so a late answer finds no
    // entry and is dropped.
    auto timedOut = [&] {
      std::string message = timeoutMessage(timeoutSeconds);
      failPendingRequestLocked(
          stamped.id, std::make_exception_ptr(AgentClientError(AgentClientError::Kind::sendFailed, message)));
      return AgentClientError(AgentClientError::Kind::sendFailed, message);
    };
    auto stopped = [&] {
      failPendingRequestLocked(stamped.id, std::make_exception_ptr(CommandCancelledError()));
      return CommandCancelledError();
    };
    if (*cancelled) throw stopped();

    waitForConnectionLocked(lock, deadline, *cancelled, timedOut, stopped);

    if (forceFailedRequestIDs.erase(stamped.id) > 0) {
      throw AgentClientError(AgentClientError::Kind::sendFailed, "Command timed out before send");
    }
    // Both checks are needed: after a receive error `connection` is already empty while the state
    // still says connected, until the posted cancellation has run.
    if (!connection || state.kind != ConnectionStateKind::connected) {
      throw AgentClientError(AgentClientError::Kind::notConnected, {});
    }
    auto waiter = std::make_shared<Waiter>();
    // Entered before the message is posted, so that an answer or a write error finds its waiter.
    pendingRequests[stamped.id] = waiter;
    std::string bytes;
    try {
      bytes = encodeAgentCommand(stamped);
    } catch (...) {
      // Nothing was sent, so no answer would ever remove the entry.
      pendingRequests.erase(stamped.id);
      throw;
    }
    post(connection, stamped.id, std::move(bytes));

    // The condition is shared, so a wake-up may concern another command. An answer that arrives
    // just as the deadline passes still counts, because done() is checked before the time-out is
    // thrown.
    while (!waiter->done()) {
      if (*cancelled) throw stopped();
      if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !waiter->done()) throw timedOut();
    }
    if (auto* error = std::get_if<std::exception_ptr>(&waiter->outcome)) std::rethrow_exception(*error);
    return std::get<AgentResponse>(waiter->outcome);
  }

  template <typename TimedOut, typename Stopped>
  void waitForConnectionLocked(std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline,
                               const bool& cancelled, TimedOut& timedOut, Stopped& stopped) {
    // Returns at once when connected, fails at once when nothing is being set up, and otherwise
    // blocks until the connection is ready, the retries are used up, the deadline passes or the
    // command is cancelled. The mutex is released during the wait, so the caller must check the
    // state again afterwards.
    if (released) throw AgentClientError(AgentClientError::Kind::notConnected, {});
    if (state.kind == ConnectionStateKind::connected) return;
    if (state.kind != ConnectionStateKind::connecting && state.kind != ConnectionStateKind::reconnecting) {
      throw AgentClientError(AgentClientError::Kind::notConnected, {});
    }
    std::string key = base::Uuid::random().string();
    auto waiter = std::make_shared<Waiter>();
    connectionWaiters[key] = waiter;
    while (!waiter->done()) {
      if (cancelled) {
        connectionWaiters.erase(key);
        throw stopped();
      }
      if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !waiter->done()) {
        connectionWaiters.erase(key);
        throw timedOut();
      }
    }
    if (auto* error = std::get_if<std::exception_ptr>(&waiter->outcome)) std::rethrow_exception(*error);
  }

  void post(const std::shared_ptr<Connection>& conn, std::string id, std::string bytes) {
    std::weak_ptr<Impl> weak = weak_from_this();
    asio::post(io, [weak, conn, id = std::move(id), bytes = std::move(bytes)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      // Reports the failure straight away, so the command does not sit until its time-out.
      if (conn->cancelled || !conn->ready) {
        self->sendCompleted(id, "Socket is not connected");
        return;
      }
      conn->outgoing.emplace_back(std::move(id), std::move(bytes));
      // A write in progress picks up the new entry by itself when it finishes.
      if (!conn->writing) self->writeNext(conn);
    });
  }

  void writeNext(const std::shared_ptr<Connection>& conn) {
    if (conn->outgoing.empty() || conn->cancelled) {
      conn->writing = false;
      return;
    }
    conn->writing = true;
    conn->ws.text(true);
    std::weak_ptr<Impl> weak = weak_from_this();
    // The bytes stay at the front of the queue until the write completes, because async_write only
    // refers to them. Adding to the back of a deque leaves that reference valid.
    conn->ws.async_write(asio::buffer(conn->outgoing.front().second), [weak, conn](beast::error_code ec, std::size_t) {
      auto self = weak.lock();
      if (!self) return;
      std::string id = std::move(conn->outgoing.front().first);
      conn->outgoing.pop_front();
      // Only a failed write ends the command here; a successful one leaves it waiting for its
      // answer.
      if (ec) self->sendCompleted(id, ec.message());
      self->writeNext(conn);
    });
  }

  void sendCompleted(const std::string& id, const std::string& error) {
    std::lock_guard lock(mutex);
    auto it = pendingRequests.find(id);
    // Already answered, timed out or cancelled: the write error has nobody left to tell.
    if (it == pendingRequests.end()) return;
    auto waiter = it->second;
    pendingRequests.erase(it);
    complete(waiter, std::make_exception_ptr(AgentClientError(AgentClientError::Kind::sendFailed, error)));
  }

  void disconnectLocked() {
    // Also stops a reconnection task that is still sleeping, since it checks this flag on waking.
    // connect() does not set it again; setAutoReconnect(true) does.
    autoReconnect = false;
    needsReconnectOnCancel = false;
    if (connection) cancelConnectionLocked(connection);
    connection.reset();
    state = {ConnectionStateKind::disconnected, {}};
    failAllPendingRequestsLocked("Client disconnected");
    failAllConnectionWaitersLocked("Client disconnected");
  }
};

AgentWebSocketClient::AgentWebSocketClient(std::string host, std::uint16_t port)
    : AgentWebSocketClient(std::move(host), port, Settings{}) {}

AgentWebSocketClient::AgentWebSocketClient(std::string host, std::uint16_t port, Settings settings)
    : impl_(std::make_shared<Impl>(std::move(host), port, settings)) {}

AgentWebSocketClient::~AgentWebSocketClient() { impl_->shutdown(); }

std::string AgentWebSocketClient::host() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->host;
}
void AgentWebSocketClient::setHost(std::string host) {
  std::lock_guard lock(impl_->mutex);
  impl_->host = std::move(host);
}
std::uint16_t AgentWebSocketClient::port() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}
void AgentWebSocketClient::setPort(std::uint16_t port) {
  std::lock_guard lock(impl_->mutex);
  impl_->port = port;
}
bool AgentWebSocketClient::autoReconnect() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->autoReconnect;
}
void AgentWebSocketClient::setAutoReconnect(bool value) {
  std::lock_guard lock(impl_->mutex);
  // Read when a retry is scheduled and again when its delay ends, so clearing it leaves an open
  // connection alone.
  impl_->autoReconnect = value;
}
AgentWebSocketClient::ConnectionState AgentWebSocketClient::state() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}
bool AgentWebSocketClient::hasConnection() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connection != nullptr;
}
std::size_t AgentWebSocketClient::pendingRequestCount() const {
  std::lock_guard lock(impl_->mutex);
  // Leaves out commands still waiting for a connection; connectionWaiterCount() counts those.
  return impl_->pendingRequests.size();
}
int AgentWebSocketClient::reconnectAttempt() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->reconnectAttempt;
}
bool AgentWebSocketClient::isReconnecting() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->isReconnecting;
}
std::set<std::string> AgentWebSocketClient::quietRequestIDs() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, a snapshot that later commands do not change.
  return impl_->quietRequestIDs;
}
std::set<std::string> AgentWebSocketClient::forceFailedRequestIDs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->forceFailedRequestIDs;
}

std::size_t AgentWebSocketClient::connectionWaiterCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connectionWaiters.size();
}

void AgentWebSocketClient::connect() {
  std::lock_guard lock(impl_->mutex);
  impl_->connectLocked();
}

void AgentWebSocketClient::disconnect() {
  std::lock_guard lock(impl_->mutex);
  impl_->disconnectLocked();
}

AgentResponse AgentWebSocketClient::sendCommand(const AgentCommand& command, double timeoutSeconds, bool quiet,
                                                const base::CancellationToken& cancellation) {
  return impl_->send(command, timeoutSeconds, quiet, cancellation);
}

AgentResponse AgentWebSocketClient::sendCommand(const AgentCommand& command, double timeoutSeconds, bool quiet) {
  // Does not consult CommandCancellationScope: a caller that wants the open scope to apply passes
  // current() to the other overload.
  return impl_->send(command, timeoutSeconds, quiet, base::CancellationToken{});
}

void AgentWebSocketClient::failAllPendingRequests(const std::string& message) {
  std::lock_guard lock(impl_->mutex);
  // The connection stays open, and commands still waiting for one are not affected.
  impl_->failAllPendingRequestsLocked(message);
}

}  // namespace quarnel::agent_device
