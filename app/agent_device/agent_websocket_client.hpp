// The host's end of the command channel to the UI-test agent: one WebSocket connection,
// commands matched to their answers by id, each bounded by its own time-out, and a dropped
// connection re-established after growing delays (0.5, 1 and 2 seconds, three attempts).
//
// Every member may be called from any thread; the client serialises its own state. The
// connection runs on an I/O thread of its own; sendCommand blocks its caller until the answer,
// an error or the command's time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/agent_device/agent_protocol.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"

namespace quarnel::agent_device {

class AgentClientError : public Error {
 public:
  enum class Kind { sendFailed, connectionLost, agentError, notConnected };

  AgentClientError(Kind kind, std::string message);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  static std::string describe(Kind kind, const std::string& message);

 private:
  Kind kind_;
  std::string message_;
};

// What a command waiting on the agent throws when whoever sent it was stopped: the wait ends
// at once and the command is no longer awaited (a late answer is dropped).
class CommandCancelledError : public Error {
 public:
  CommandCancelledError() : Error("Command cancelled") {}
};

// The cancellation of the work that sends commands on this thread: the engine opens one for
// the run it carries out, so that a Stop reaches a command waiting on the agent however deep
// in the run it was sent. Scopes nest, the innermost wins; without one, nothing cancels.
class CommandCancellationScope {
 public:
  explicit CommandCancellationScope(const base::CancellationToken& token);
  ~CommandCancellationScope();
  CommandCancellationScope(const CommandCancellationScope&) = delete;
  CommandCancellationScope& operator=(const CommandCancellationScope&) = delete;
  // The innermost open scope's token; a token nobody can cancel where none is open.
  static base::CancellationToken current();

 private:
  const base::CancellationToken* previous_;
};

class AgentWebSocketClient {
 public:
  enum class ConnectionStateKind { disconnected, connecting, connected, reconnecting, failed };
  struct ConnectionState {
    ConnectionStateKind kind = ConnectionStateKind::disconnected;
    std::string reason;  // the failure's text; empty otherwise
    bool operator==(const ConnectionState&) const = default;
  };

  struct Settings {
    // Waits between reconnection attempts go through this clock; tests pass a manual one.
    base::Clock* reconnectClock = nullptr;  // the system clock when empty
    // Largest message accepted from the agent. A larger one breaks the connection like any
    // other receive error, so a misbehaving agent cannot make the host buffer without bound.
    std::size_t maxMessageBytes = 64 * 1024 * 1024;
    // Bound on the TCP connect plus the WebSocket opening handshake of one attempt.
    double handshakeTimeoutSeconds = 10.0;
  };

  static constexpr int maxReconnectAttempts = 3;
  static constexpr const char* logTag = "[XCUIAgent]";

  AgentWebSocketClient(std::string host, std::uint16_t port);
  AgentWebSocketClient(std::string host, std::uint16_t port, Settings settings);
  ~AgentWebSocketClient();
  AgentWebSocketClient(const AgentWebSocketClient&) = delete;
  AgentWebSocketClient& operator=(const AgentWebSocketClient&) = delete;

  // The endpoint is read only when a connection is opened.
  std::string host() const;
  void setHost(std::string host);
  std::uint16_t port() const;
  void setPort(std::uint16_t port);
  bool autoReconnect() const;
  void setAutoReconnect(bool value);

  ConnectionState state() const;
  bool hasConnection() const;
  std::size_t pendingRequestCount() const;
  int reconnectAttempt() const;
  bool isReconnecting() const;
  std::set<std::string> quietRequestIDs() const;
  std::set<std::string> forceFailedRequestIDs() const;
  std::size_t connectionWaiterCount() const;

  // Opens a connection unless one exists; resets the attempt counter.
  void connect();
  // Closes the connection, clears autoReconnect and fails every waiting command with
  // connectionLost "Client disconnected".
  void disconnect();

  // Stamps the command (sentAtEpochMs, staleAfterSeconds), waits for the connection while it
  // is being (re-)established, sends it and returns the agent's answer with the same id,
  // success false included. Throws AgentClientError, or AgentEncodingError when the command
  // cannot be encoded. When `cancellation` is cancelled while the command waits (for the
  // connection or for its answer), the wait ends at once with CommandCancelledError.
  AgentResponse sendCommand(const AgentCommand& command, double timeoutSeconds, bool quiet,
                            const base::CancellationToken& cancellation);
  // A command nothing cancels but its own time-out.
  AgentResponse sendCommand(const AgentCommand& command, double timeoutSeconds, bool quiet);

  // Fails every command waiting for its answer with connectionLost and the message.
  void failAllPendingRequests(const std::string& message);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

std::string_view rawValue(AgentWebSocketClient::ConnectionStateKind kind);

}  // namespace quarnel::agent_device
