// The DevTools client against a loopback WebSocket peer of the test's own that plays a browser
// which is slow, stuck or asks before a page is left: no wait of the client may outlast its
// limit, and a failure says what was waited for.
#include "testing/browser_device/devtools_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace quarnel::testing::browser {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using WebSocket = beast::websocket::stream<net::ip::tcp::socket>;

// A peer on a loopback port; `serve` runs on its own thread with the accepted connection
// after the WebSocket handshake (or, with `handshake` false, with nothing done on it).
class Peer {
 public:
  Peer(std::function<void(WebSocket&)> serve, bool handshake = true)
      : acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this, serve = std::move(serve), handshake] {
      beast::error_code error;
      WebSocket socket(io_);
      acceptor_.accept(socket.next_layer(), error);
      if (error) return;
      try {
        if (handshake) socket.accept();
        serve(socket);
      } catch (const std::exception&) {
        // The client went away: what the test looks at is the client's side.
      }
    });
  }
  ~Peer() { thread_.join(); }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  net::io_context io_;
  net::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

json readMessage(WebSocket& socket) {
  beast::flat_buffer buffer;
  socket.read(buffer);
  return json::parse(beast::buffers_to_string(buffer.data()));
}

void sendMessage(WebSocket& socket, const json& message) {
  socket.text(true);
  socket.write(net::buffer(message.dump()));
}

// Reads until the client hangs up, answering nothing.
void readUntilGone(WebSocket& socket) {
  for (;;) readMessage(socket);
}

TEST(DevToolsClient, AStuckBrowserFailsTheWaitWithinItsLimitSayingWhatWasAwaited) {
  struct Case {
    const char* name;
    std::function<void(WebSocket&)> serve;
    bool handshake;
    const char* says;
  };
  // The client's own hang-up ends the peer; a raw socket that never speaks ends when it closes.
  auto silentSocket = [](WebSocket& socket) {
    char byte;
    beast::error_code error;
    while (!error) socket.next_layer().read_some(net::buffer(&byte, 1), error);
  };
  for (const auto& c : std::vector<Case>{
           {"takes the command and never answers", readUntilGone, true, "Page.captureScreenshot: no answer within 1 s"},
           {"sends events only", [](WebSocket& socket) {
              for (;;) {
                readMessage(socket);
                sendMessage(socket, {{"method", "Page.frameNavigated"}, {"params", json::object()}});
              }
            }, true, "Page.captureScreenshot: no answer within 1 s"},
           {"accepts the connection and never shakes hands", silentSocket, false, "DevTools handshake on /devtools/browser/x: no answer within 1 s"},
       }) {
    SCOPED_TRACE(c.name);
    Peer peer(c.serve, c.handshake);
    auto started = Clock::now();
    try {
      DevToolsClient client(peer.port(), "/devtools/browser/x", 1);
      client.call("Page.captureScreenshot", {{"format", "png"}}, "session-1");
      ADD_FAILURE() << "the call returned";
    } catch (const DevToolsError& error) {
      EXPECT_STREQ(error.what(), c.says);
    }
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  }
}

// A page's question before it is left, asked while a command waits, is answered "leave" in the
// asking session, and the command's own answer still arrives; after a time-out the connection
// refuses further commands at once rather than reading the stale answer as the next one's.
TEST(DevToolsClient, AnswersAQuestionBeforeLeavingWhileACommandWaitsAndRefusesToGoOnAfterATimeOut) {
  json answer;
  Peer peer([&](WebSocket& socket) {
    auto command = readMessage(socket);
    sendMessage(socket, {{"method", "Page.javascriptDialogOpening"}, {"sessionId", "session-1"},
                         {"params", {{"type", "beforeunload"}, {"message", ""}}}});
    answer = readMessage(socket);
    sendMessage(socket, {{"id", command["id"]}, {"result", {{"data", "AAAA"}}}});
    readUntilGone(socket);
  });
  DevToolsClient client(peer.port(), "/devtools/page/x", 1);
  EXPECT_EQ(client.call("Page.captureScreenshot", json::object(), "session-1"), (json{{"data", "AAAA"}}));
  EXPECT_EQ(answer.value("method", ""), "Page.handleJavaScriptDialog");
  EXPECT_EQ(answer.value("sessionId", ""), "session-1");
  EXPECT_EQ(answer["params"], (json{{"accept", true}}));

  EXPECT_THROW(client.call("Page.getLayoutMetrics"), DevToolsError);
  auto started = Clock::now();
  try {
    client.call("Page.getLayoutMetrics");
    ADD_FAILURE() << "a broken connection took a command";
  } catch (const DevToolsError& error) {
    EXPECT_NE(std::string(error.what()).find("dropped after an earlier time-out"), std::string::npos) << error.what();
  }
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));
}

// The device's answerer waits without a limit: a question that comes long after the command
// limit is still answered, and the answerer ends when told to from another thread.
TEST(DevToolsClient, TheLeavingQuestionAnswererOutwaitsTheCommandLimitAndEndsWhenInterrupted) {
  std::promise<json> answered;
  Peer peer([&](WebSocket& socket) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the page leaves well after the limit
    sendMessage(socket, {{"method", "Page.javascriptDialogOpening"}, {"params", {{"type", "beforeunload"}}}});
    answered.set_value(readMessage(socket));
    readUntilGone(socket);
  });
  DevToolsClient client(peer.port(), "/devtools/browser/x", 1);
  std::thread answerer([&] { client.answerLeavingQuestions(); });
  auto answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get().value("method", ""), "Page.handleJavaScriptDialog");
  client.interrupt();
  answerer.join();
}

}  // namespace
}  // namespace quarnel::testing::browser
