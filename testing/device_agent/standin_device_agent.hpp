// A stand-in UI-test agent: a WebSocket server on loopback that speaks the device-agent
// command protocol (text answers, binary answers with the 36-byte zero-padded id), answers,
// stays silent or drops the connection on cue, and records every command it received.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_device/agent_protocol.hpp"

namespace quarnel::testing {

class StandInDeviceAgent {
 public:
  struct Frame {
    bool binary = false;
    std::string bytes;
  };
  struct Reply {
    std::vector<Frame> frames;     // sent in order; none: the agent stays silent
    bool dropConnection = false;   // close the connection after the frames
  };
  // Decides the reply to one received text message; `command` is empty when it did not read.
  using Responder = std::function<Reply(const std::string& text, const std::optional<agent_device::AgentCommand>& command)>;

  // Listens on 127.0.0.1 at `port` (0: a free port of the system's choice).
  explicit StandInDeviceAgent(std::uint16_t port = 0);
  ~StandInDeviceAgent();
  StandInDeviceAgent(const StandInDeviceAgent&) = delete;
  StandInDeviceAgent& operator=(const StandInDeviceAgent&) = delete;

  std::uint16_t port() const;

  // The reply an agent that works gives: success for every command, the screenshot as a
  // binary answer, the safe area as JSON text in data.
  static Reply defaultReply(const std::optional<agent_device::AgentCommand>& command);
  void setResponder(Responder responder);

  std::vector<agent_device::AgentCommand> receivedCommands() const;
  std::size_t acceptedConnections() const;
  // Waits (real time, bounded) until at least `count` commands have arrived.
  bool waitForCommands(std::size_t count, double timeoutSeconds) const;
  // Closes every open connection from the agent's side.
  void dropConnections();
  // Stops listening and closes everything; the destructor does it too.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::testing
