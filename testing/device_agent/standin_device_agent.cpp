/*
 * Serves WebSocket clients with blocking calls on real threads: one thread accepts, and each
 * connection gets a thread that reads a message, records the decoded command, asks the responder
 * for a reply and writes its frames. One mutex guards the state that the test and these threads
 * share. Blocked calls are ended from outside by shutting their descriptors down, after which the
 * threads leave by themselves and stop() joins them.
 */
#include "testing/device_agent/standin_device_agent.hpp"

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace quarnel::testing {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
}  // namespace

struct StandInDeviceAgent::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread acceptThread;
  std::vector<std::thread> sessions;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Responder responder = [](const std::string&, const std::optional<agent_device::AgentCommand>& command) {
    return defaultReply(command);
  };
  std::vector<agent_device::AgentCommand> received;
  std::set<int> openSockets;
  // Counts TCP connections as they are accepted, so a client whose WebSocket handshake fails later
  // is included.
  std::size_t accepted = 0;
  bool stopped = false;

  void acceptLoop() {
    for (;;) {
      tcp::socket socket(io);
      beast::error_code ec;
      acceptor.accept(socket, ec);
      std::lock_guard lock(mutex);
      // Checked under the mutex: a connection that arrives while stop() runs is dropped here,
      // before it can add a session that nobody would join.
      if (ec || stopped) return;
      ++accepted;
      // Registered before its thread starts, so dropConnections() also reaches a client still in
      // the handshake.
      openSockets.insert(socket.native_handle());
      sessions.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(tcp::socket socket) {
    int fd = socket.native_handle();
    websocket::stream<tcp::socket> ws(std::move(socket));
    beast::error_code ec;
    ws.accept(ec);
    while (!ec) {
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec) break;
      std::string text = beast::buffers_to_string(buffer.data());
      auto command = agent_device::decodeAgentCommand(text);
      Responder respond;
      {
        std::lock_guard lock(mutex);
        if (command) received.push_back(*command);
        // Copied under the lock but called without it, so a responder may block or call
        // receivedCommands() without deadlocking. A new responder applies from the next message
        // that gets here.
        respond = responder;
        changed.notify_all();
      }
      Reply reply = respond(text, command);
      for (const auto& frame : reply.frames) {
        ws.binary(frame.binary);
        ws.write(asio::buffer(frame.bytes), ec);
        if (ec) break;
      }
      // Leaves without a WebSocket close handshake; the client just sees the TCP connection end.
      if (reply.dropConnection) break;
    }
    std::lock_guard lock(mutex);
    // Forgotten before `ws` closes the descriptor on return, so a later shutdown cannot hit an
    // unrelated socket that reuses the number.
    openSockets.erase(fd);
    ::shutdown(fd, SHUT_RDWR);
  }
};

StandInDeviceAgent::StandInDeviceAgent(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Started last, once the socket is listening, so a client can connect as soon as the constructor
  // returns.
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

StandInDeviceAgent::~StandInDeviceAgent() { stop(); }

std::uint16_t StandInDeviceAgent::port() const { return impl_->acceptor.local_endpoint().port(); }

StandInDeviceAgent::Reply StandInDeviceAgent::defaultReply(const std::optional<agent_device::AgentCommand>& command) {
  using agent_device::AgentAction;
  if (!command) return {};
  if (command->action == AgentAction::screenshot) {
    return {{{true, agent_device::encodeBinaryAnswer(command->id, "\x89PNG-standin")}}};
  }
  agent_device::AgentResponse response{command->id, true, std::nullopt, std::nullopt, std::nullopt};
  if (command->action == AgentAction::getSafeArea) {
    response.data = agent_device::encodeSafeArea({390, 844, 47, 34, 0, 0, 3});
  }
  return {{{false, agent_device::encodeTextAnswer(response)}}};
}

void StandInDeviceAgent::setResponder(Responder responder) {
  std::lock_guard lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

std::vector<agent_device::AgentCommand> StandInDeviceAgent::receivedCommands() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::size_t StandInDeviceAgent::acceptedConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

bool StandInDeviceAgent::waitForCommands(std::size_t count, double timeoutSeconds) const {
  // Counts all commands since construction, not since the last call; returns false if the time
  // runs out first.
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [&] { return impl_->received.size() >= count; });
}

void StandInDeviceAgent::dropConnections() {
  std::lock_guard lock(impl_->mutex);
  for (int fd : impl_->openSockets) ::shutdown(fd, SHUT_RDWR);
}

void StandInDeviceAgent::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    for (int fd : impl_->openSockets) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  // Joined without the mutex, since each session needs it to finish. The accept thread has ended
  // by now, so the list can no longer grow.
  std::vector<std::thread> sessions;
  {
    std::lock_guard lock(impl_->mutex);
    sessions.swap(impl_->sessions);
  }
  for (auto& session : sessions) session.join();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

}  // namespace quarnel::testing
