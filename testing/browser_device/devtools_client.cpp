#include "testing/browser_device/devtools_client.hpp"

#include <sys/socket.h>

#include <chrono>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace quarnel::testing::browser {
namespace beast = boost::beast;
namespace net = boost::asio;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Every wait runs as an asynchronous step on the connection's own io_context, bounded by a
// deadline: a blocking socket's receive time-out is no bound here, since the blocking read
// goes back to waiting without one once the time-out has passed. A step that misses its
// deadline is cancelled and leaves the connection unusable (the WebSocket may be mid-frame).
struct DevToolsClient::Connection {
  net::io_context io;
  beast::websocket::stream<net::ip::tcp::socket> socket{io};
  std::chrono::seconds limit;
  bool broken = false;

  // Starts `step` with a completion handler and runs it to its end or `deadline` (none: until
  // it ends). Returns the step's error, or std::nullopt when the deadline passed first.
  template <class Step>
  std::optional<beast::error_code> run(Step&& step, std::optional<Clock::time_point> deadline) {
    std::optional<beast::error_code> outcome;
    step([&outcome](beast::error_code error, auto&&...) { outcome = error; });
    io.restart();
    if (deadline) io.run_until(*deadline);
    else io.run();
    if (outcome) return outcome;
    broken = true;
    beast::error_code ignored;
    socket.next_layer().cancel(ignored);
    io.restart();
    io.run();  // the cancelled step's handler, so that nothing refers to this frame afterwards
    return std::nullopt;
  }
  std::string waited() const { return "no answer within " + std::to_string(limit.count()) + " s"; }
};

DevToolsClient::DevToolsClient(int port, const std::string& path, int timeoutSeconds)
    : connection_(std::make_unique<Connection>()) {
  auto& c = *connection_;
  c.limit = std::chrono::seconds(timeoutSeconds);
  auto deadline = Clock::now() + c.limit;
  const std::string where = "127.0.0.1:" + std::to_string(port);
  net::ip::tcp::endpoint endpoint{net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
  auto connected = c.run([&](auto done) { c.socket.next_layer().async_connect(endpoint, done); }, deadline);
  if (!connected) throw DevToolsError("cannot reach the browser on " + where + ": " + c.waited());
  if (*connected) throw DevToolsError("cannot reach the browser on " + where + ": " + connected->message());
  c.socket.read_message_max(256u << 20);  // screenshots come base64-encoded in one message
  auto shaken = c.run([&](auto done) { c.socket.async_handshake(where, path, done); }, deadline);
  if (!shaken) throw DevToolsError("DevTools handshake on " + path + ": " + c.waited());
  if (*shaken) throw DevToolsError("DevTools handshake on " + path + " failed: " + shaken->message());
}

DevToolsClient::~DevToolsClient() {
  auto& c = *connection_;
  beast::error_code ignored;
  // The browser may be gone or stuck; closing is a courtesy that waits a moment at most.
  if (!c.broken && c.socket.is_open())
    c.run([&](auto done) { c.socket.async_close(beast::websocket::close_code::normal, done); },
          Clock::now() + std::chrono::seconds(2));
  c.socket.next_layer().close(ignored);
}

void DevToolsClient::send(const json& message, Clock::time_point deadline, const std::string& what) {
  auto& c = *connection_;
  if (c.broken) throw DevToolsError(what + ": the connection to the browser was dropped after an earlier time-out");
  auto text = message.dump();
  c.socket.text(true);
  auto sent = c.run([&](auto done) { c.socket.async_write(net::buffer(text), done); }, deadline);
  if (!sent) throw DevToolsError(what + ": cannot send: the browser took nothing within " +
                                 std::to_string(c.limit.count()) + " s");
  if (*sent) throw DevToolsError(what + ": cannot send: " + sent->message());
}

json DevToolsClient::call(const std::string& method, const json& params, const std::string& sessionId) {
  auto& c = *connection_;
  auto deadline = Clock::now() + c.limit;
  int id = ++nextId_;
  json message{{"id", id}, {"method", method}, {"params", params}};
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  send(message, deadline, method);
  for (;;) {
    beast::flat_buffer buffer;
    auto read = c.run([&](auto done) { c.socket.async_read(buffer, done); }, deadline);
    if (!read) throw DevToolsError(method + ": " + c.waited());
    if (*read) throw DevToolsError(method + ": no answer: " + read->message());
    auto answer = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (!answer.is_object() || answerLeavingQuestion(answer) || answer.value("id", -1) != id) continue;
    if (answer.contains("error"))
      throw DevToolsError(method + ": " + answer["error"].value("message", answer["error"].dump()));
    return answer.value("result", json::object());
  }
}

bool DevToolsClient::answerLeavingQuestion(const json& message) {
  if (message.value("method", std::string()) != "Page.javascriptDialogOpening" ||
      message.value("params", json::object()).value("type", std::string()) != "beforeunload")
    return false;
  // The answer's own reply carries an id nobody waits for, and is dropped with the events.
  json leave{{"id", ++nextId_}, {"method", "Page.handleJavaScriptDialog"}, {"params", {{"accept", true}}}};
  if (message.contains("sessionId")) leave["sessionId"] = message["sessionId"];
  send(leave, Clock::now() + connection_->limit, "answering the page's question before leaving");
  return true;
}

void DevToolsClient::answerLeavingQuestions() {
  auto& c = *connection_;
  for (;;) {
    beast::flat_buffer buffer;
    // Waiting here is the point: no deadline. interrupt() or the browser's end finishes it.
    auto read = c.run([&](auto done) { c.socket.async_read(buffer, done); }, std::nullopt);
    if (!read || *read) return;
    auto message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (message.is_object()) answerLeavingQuestion(message);
  }
}

void DevToolsClient::interrupt() { ::shutdown(connection_->socket.next_layer().native_handle(), SHUT_RDWR); }

}  // namespace quarnel::testing::browser
