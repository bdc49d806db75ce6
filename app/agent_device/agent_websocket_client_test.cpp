#include "app/agent_device/agent_websocket_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "testing/device_agent/standin_device_agent.hpp"

namespace quarnel::agent_device {
namespace {

using testing::StandInDeviceAgent;
using ConnectionKind = AgentWebSocketClient::ConnectionStateKind;
using ErrorKind = AgentClientError::Kind;

// Bounded real-time wait for a condition the client reaches on its own I/O thread.
template <typename Predicate>
bool eventually(Predicate predicate, double seconds = 10.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return predicate();
}

// A clock whose sleeps wait until the test opens them one by one, recording each duration.
class GateClock final : public base::Clock {
 public:
  base::Date now() const override { return base::Date{}; }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(duration);
    changed_.notify_all();
    changed_.wait(lock, [&] { return opened_ > 0 || token.isCancelled() || closing_; });
    if (opened_ > 0) --opened_;
    return !token.isCancelled();
  }
  void open() {
    std::lock_guard lock(mutex_);
    ++opened_;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  bool waitForSleeps(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps_.size() >= count; });
  }
  std::vector<Duration> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Duration> sleeps_;
  int opened_ = 0;
  bool closing_ = false;
};

// Keeps what was logged while it is installed.
class CapturedLog final : public base::LogSink {
 public:
  void write(const base::LogEntry& entry) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(entry.tag, std::string(entry.line));
  }
  std::vector<std::pair<base::LogTag, std::string>> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<base::LogTag, std::string>> lines_;
};

struct ConnectedClient {
  explicit ConnectedClient(AgentWebSocketClient::Settings settings = {})
      : client("127.0.0.1", agent.port(), settings) {
    client.connect();
    EXPECT_TRUE(eventually([&] { return client.state().kind == ConnectionKind::connected; }));
  }
  StandInDeviceAgent agent;
  AgentWebSocketClient client;
};

AgentCommand tapAt(double x, double y) {
  AgentCommandParameters p;
  p.normalizedX = x;
  p.normalizedY = y;
  return AgentCommand::make(AgentAction::tap, p);
}

void expectClientError(const std::function<void()>& send, ErrorKind kind, const std::string& message) {
  try {
    send();
    ADD_FAILURE() << "no error";
  } catch (const AgentClientError& error) {
    EXPECT_EQ(error.kind(), kind);
    EXPECT_EQ(error.message(), message);
  }
}

TEST(AgentWebSocketClient, ACommandOnANeverConnectedClientFailsAtOnce) {
  AgentWebSocketClient client("127.0.0.1", 9);
  auto started = std::chrono::steady_clock::now();
  expectClientError([&] { client.sendCommand(tapAt(0.5, 0.5), 30.0, false); }, ErrorKind::notConnected, "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(AgentClientError(ErrorKind::notConnected, "").what(), std::string("Not connected to XCUITest agent"));
}

TEST(AgentWebSocketClient, RoundTripsACommandStampedWithItsTimeout) {
  ConnectedClient fixture;
  AgentCommand command = tapAt(0.25, 0.75);
  AgentResponse answer = fixture.client.sendCommand(command, 30.0, false);
  EXPECT_EQ(answer.id, command.id);
  EXPECT_TRUE(answer.success);
  auto received = fixture.agent.receivedCommands();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].parameters.normalizedX, 0.25);
  EXPECT_EQ(received[0].staleAfterSeconds, 30.0);
  ASSERT_TRUE(received[0].sentAtEpochMs);
  EXPECT_GT(*received[0].sentAtEpochMs, 1.6e12);

  AgentResponse shot = fixture.client.sendCommand(AgentCommand::make(AgentAction::screenshot), 30.0, true);
  ASSERT_TRUE(shot.binaryData);
  EXPECT_EQ(std::string(shot.binaryData->begin(), shot.binaryData->end()), "\x89PNG-standin");
  EXPECT_TRUE(fixture.client.quietRequestIDs().empty());
  EXPECT_TRUE(fixture.client.forceFailedRequestIDs().empty());
}

TEST(AgentWebSocketClient, AnswersInTheOppositeOrderReachTheirOwnSenders) {
  ConnectedClient fixture;
  std::mutex mutex;
  std::optional<std::string> firstId;
  fixture.agent.setResponder([&](const std::string&, const std::optional<AgentCommand>& command) {
    std::lock_guard lock(mutex);
    if (!firstId) {
      firstId = command->id;
      return StandInDeviceAgent::Reply{};
    }
    return StandInDeviceAgent::Reply{
        {{false, encodeTextAnswer({command->id, true, std::nullopt, std::string("second"), std::nullopt})},
         {false, encodeTextAnswer({*firstId, false, std::string("first failed"), std::nullopt, std::nullopt})}}};
  });
  auto first = std::async(std::launch::async, [&] { return fixture.client.sendCommand(tapAt(0.1, 0.1), 30.0, false); });
  ASSERT_TRUE(fixture.agent.waitForCommands(1, 10));
  AgentResponse second = fixture.client.sendCommand(tapAt(0.2, 0.2), 30.0, false);
  EXPECT_EQ(second.data, "second");
  AgentResponse firstAnswer = first.get();  // success false is an answer, not an error
  EXPECT_FALSE(firstAnswer.success);
  EXPECT_EQ(firstAnswer.error, "first failed");
}

TEST(AgentWebSocketClient, ASilentAgentTimesOutWithTheWholeSeconds) {
  ConnectedClient fixture;
  fixture.agent.setResponder([](const std::string&, const auto&) { return StandInDeviceAgent::Reply{}; });
  AgentCommand command = tapAt(0.5, 0.5);
  expectClientError([&] { fixture.client.sendCommand(command, 1.9, false); }, ErrorKind::sendFailed,
                    "Command timed out after 1s");
  EXPECT_EQ(fixture.client.pendingRequestCount(), 0u);
  EXPECT_TRUE(fixture.client.forceFailedRequestIDs().empty());
  EXPECT_EQ(AgentClientError(ErrorKind::sendFailed, "Command timed out after 30s").what(),
            std::string("Failed to send command: Command timed out after 30s"));
}

// A Stop reaches a command the agent never answers, whether it waits for its answer or for
// the connection: the wait ends at once instead of after the command's 30 seconds.
TEST(AgentWebSocketClient, ACancelledCallerStopsWaitingAtOnce) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor mute(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  struct Case {
    const char* name;
    bool handshakeNeverCompletes;
  };
  for (const Case& c : {Case{"waiting for the answer", false}, Case{"waiting for the connection", true}}) {
    SCOPED_TRACE(c.name);
    StandInDeviceAgent agent;
    agent.setResponder([](const std::string&, const auto&) { return StandInDeviceAgent::Reply{}; });
    AgentWebSocketClient client("127.0.0.1", c.handshakeNeverCompletes ? mute.local_endpoint().port() : agent.port());
    client.connect();
    if (!c.handshakeNeverCompletes) ASSERT_TRUE(eventually([&] { return client.state().kind == ConnectionKind::connected; }));

    base::CancellationToken stop;
    auto sending = std::async(std::launch::async, [&] { return client.sendCommand(tapAt(0.5, 0.5), 30.0, true, stop); });
    if (c.handshakeNeverCompletes) {
      ASSERT_TRUE(eventually([&] { return client.connectionWaiterCount() == 1; }));
    } else {
      ASSERT_TRUE(agent.waitForCommands(1, 10));
      ASSERT_TRUE(eventually([&] { return client.pendingRequestCount() == 1; }));
    }
    auto cancelledAt = std::chrono::steady_clock::now();
    stop.cancel();
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::milliseconds(500));
    EXPECT_THROW(sending.get(), CommandCancelledError);
    EXPECT_EQ(client.pendingRequestCount(), 0u);
    EXPECT_EQ(client.connectionWaiterCount(), 0u);
    EXPECT_TRUE(client.quietRequestIDs().empty());
    EXPECT_TRUE(client.forceFailedRequestIDs().empty());
  }

  // A caller stopped before it sends sends nothing; the client stays usable.
  ConnectedClient fixture;
  base::CancellationToken stopped;
  stopped.cancel();
  EXPECT_THROW(fixture.client.sendCommand(tapAt(0.5, 0.5), 30.0, false, stopped), CommandCancelledError);
  EXPECT_TRUE(fixture.client.sendCommand(tapAt(0.5, 0.5), 30.0, false, base::CancellationToken{}).success);
  EXPECT_EQ(fixture.agent.receivedCommands().size(), 1u);
}

TEST(AgentWebSocketClient, GarbledShortUnknownAndDuplicateAnswersAreDropped) {
  ConnectedClient fixture;
  fixture.agent.setResponder([](const std::string&, const std::optional<AgentCommand>& command) {
    std::string id = command ? command->id : "";
    return StandInDeviceAgent::Reply{{
        {false, "{not json"},
        {false, R"({"id":")" + id + R"(","success":1})"},
        {true, std::string(id).append(36 - id.size(), '\0')},  // exactly 36 bytes: no answer
        {false, R"({"id":"SOMEONE-ELSE","success":true})"},
        {true, encodeBinaryAnswer(id, "!")},  // 37 bytes: the answer
        {false, encodeTextAnswer({id, false, std::string("duplicate"), std::nullopt, std::nullopt})},
    }};
  });
  AgentResponse answer = fixture.client.sendCommand(tapAt(0.5, 0.5), 10.0, false);
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(answer.binaryData, std::vector<std::uint8_t>{'!'});

  fixture.agent.setResponder([](const std::string&, const auto& command) { return StandInDeviceAgent::defaultReply(command); });
  EXPECT_TRUE(fixture.client.sendCommand(tapAt(0.5, 0.5), 10.0, false).success);
}

TEST(AgentWebSocketClient, AnOversizedMessageBreaksTheConnectionWhichComesBack) {
  base::ManualClock clock;
  ConnectedClient fixture({.reconnectClock = &clock, .maxMessageBytes = 1024});
  fixture.agent.setResponder([](const std::string&, const std::optional<AgentCommand>& command) {
    if (command->action == AgentAction::tap) return StandInDeviceAgent::Reply{{{false, std::string(4096, 'x')}}};
    return StandInDeviceAgent::defaultReply(command);
  });
  expectClientError([&] { fixture.client.sendCommand(tapAt(0.5, 0.5), 10.0, false); }, ErrorKind::connectionLost,
                    "Connection broken");
  ASSERT_TRUE(eventually([&] { return fixture.client.state().kind == ConnectionKind::connected; }));
  EXPECT_EQ(fixture.client.reconnectAttempt(), 0);
  EXPECT_EQ(fixture.agent.acceptedConnections(), 2u);
  EXPECT_TRUE(fixture.client.sendCommand(AgentCommand::make(AgentAction::ping), 10.0, true).success);
}

TEST(AgentWebSocketClient, ADroppedConnectionFailsPendingCommandsAndReconnectsAfterHalfASecond) {
  GateClock clock;
  ConnectedClient fixture({.reconnectClock = &clock});
  fixture.agent.setResponder([](const std::string&, const auto&) { return StandInDeviceAgent::Reply{{}, true}; });
  expectClientError([&] { fixture.client.sendCommand(tapAt(0.5, 0.5), 10.0, false); }, ErrorKind::connectionLost,
                    "Connection broken");
  ASSERT_TRUE(clock.waitForSleeps(1));
  EXPECT_EQ(fixture.client.state().kind, ConnectionKind::reconnecting);
  EXPECT_EQ(clock.sleeps()[0], std::chrono::milliseconds(500));
  fixture.agent.setResponder([](const std::string&, const auto& command) { return StandInDeviceAgent::defaultReply(command); });
  // A command sent while reconnecting waits for the connection and then goes through.
  auto waiting = std::async(std::launch::async, [&] { return fixture.client.sendCommand(tapAt(0.1, 0.2), 10.0, false); });
  ASSERT_TRUE(eventually([&] { return fixture.client.connectionWaiterCount() == 1; }));
  clock.open();
  EXPECT_TRUE(waiting.get().success);
  EXPECT_EQ(fixture.client.reconnectAttempt(), 0);
  clock.close();
}

TEST(AgentWebSocketClient, ThreeFailedAttemptsAfterGrowingDelaysLeaveTheClientFailed) {
  auto captured = std::make_shared<CapturedLog>();
  auto previousSink = base::setLogSink(captured);
  GateClock clock;
  std::uint16_t closedPort;
  {
    StandInDeviceAgent gone;
    closedPort = gone.port();
  }
  AgentWebSocketClient client("127.0.0.1", closedPort, {.reconnectClock = &clock});
  client.connect();
  ASSERT_TRUE(clock.waitForSleeps(1));
  auto waiting = std::async(std::launch::async, [&] { return client.sendCommand(tapAt(0.1, 0.2), 30.0, false); });
  ASSERT_TRUE(eventually([&] { return client.connectionWaiterCount() == 1; }));
  clock.open();
  ASSERT_TRUE(clock.waitForSleeps(2));
  clock.open();
  ASSERT_TRUE(clock.waitForSleeps(3));
  clock.open();
  expectClientError([&] { waiting.get(); }, ErrorKind::connectionLost, "Reconnection failed");
  EXPECT_EQ(client.state(), (AgentWebSocketClient::ConnectionState{ConnectionKind::failed, "Reconnection failed after 3 attempts"}));
  EXPECT_EQ(clock.sleeps(), (std::vector<base::Clock::Duration>{std::chrono::milliseconds(500), std::chrono::seconds(1),
                                                               std::chrono::seconds(2)}));
  expectClientError([&] { client.sendCommand(tapAt(0.1, 0.2), 30.0, false); }, ErrorKind::notConnected, "");
  clock.close();
  base::setLogSink(previousSink);
  // The client's diagnostics go under its own component tag, without a second tag inside.
  auto lines = captured->lines();
  auto reconnecting = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.second.find("Reconnecting") != std::string::npos;
  });
  ASSERT_NE(reconnecting, lines.end());
  EXPECT_EQ(reconnecting->first, base::LogTag::XCUIAgent);
  EXPECT_EQ(reconnecting->second.rfind("[XCUIAgent] \u2139\uFE0F [XCUIAgent] Reconnecting", 0), 0u) << reconnecting->second;
}

TEST(AgentWebSocketClient, DisconnectFailsEveryWaiterAndEndsReconnection) {
  // A listener that never accepts: TCP connects, the WebSocket handshake never completes.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor mute(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  StandInDeviceAgent agent;
  agent.setResponder([](const std::string&, const auto&) { return StandInDeviceAgent::Reply{}; });

  AgentWebSocketClient client("127.0.0.1", agent.port());
  client.connect();
  ASSERT_TRUE(eventually([&] { return client.state().kind == ConnectionKind::connected; }));
  auto answering = std::async(std::launch::async, [&] { return client.sendCommand(tapAt(0.5, 0.5), 30.0, false); });
  ASSERT_TRUE(agent.waitForCommands(1, 10));
  client.disconnect();
  expectClientError([&] { answering.get(); }, ErrorKind::connectionLost, "Client disconnected");

  client.setPort(mute.local_endpoint().port());
  client.connect();
  auto connecting = std::async(std::launch::async, [&] { return client.sendCommand(tapAt(0.5, 0.5), 30.0, false); });
  ASSERT_TRUE(eventually([&] { return client.connectionWaiterCount() == 1; }));
  client.disconnect();
  expectClientError([&] { connecting.get(); }, ErrorKind::connectionLost, "Client disconnected");
  EXPECT_EQ(client.state().kind, ConnectionKind::disconnected);

  // connect() does not turn autoReconnect back on: a drop is not re-established.
  client.setPort(agent.port());
  client.connect();
  ASSERT_TRUE(eventually([&] { return client.state().kind == ConnectionKind::connected; }));
  agent.dropConnections();
  ASSERT_TRUE(eventually([&] { return !client.hasConnection(); }));
  EXPECT_FALSE(client.isReconnecting());
  EXPECT_EQ(agent.acceptedConnections(), 2u);
}

}  // namespace
}  // namespace quarnel::agent_device
