#include "testing/browser_device/devtools_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace quarnel::testing::browser {
namespace beast = boost::beast;
namespace net = boost::asio;
using nlohmann::json;

struct DevToolsClient::Connection {
  net::io_context io;
  beast::websocket::stream<net::ip::tcp::socket> socket{io};
};

DevToolsClient::DevToolsClient(int port, const std::string& path, int timeoutSeconds)
    : connection_(std::make_unique<Connection>()) {
  auto& lowest = connection_->socket.next_layer();
  beast::error_code error;
  lowest.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, error);
  if (error) throw DevToolsError("cannot reach the browser on 127.0.0.1:" + std::to_string(port) + ": " + error.message());
  // Blocking reads and writes end with an error after the time-out instead of waiting forever.
  timeval limit{timeoutSeconds, 0};
  ::setsockopt(lowest.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(lowest.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  connection_->socket.read_message_max(256u << 20);  // screenshots come base64-encoded in one message
  connection_->socket.handshake("127.0.0.1:" + std::to_string(port), path, error);
  if (error) throw DevToolsError("DevTools handshake on " + path + " failed: " + error.message());
}

DevToolsClient::~DevToolsClient() {
  beast::error_code ignored;  // the browser may be gone already; closing is a courtesy
  connection_->socket.close(beast::websocket::close_code::normal, ignored);
}

json DevToolsClient::call(const std::string& method, const json& params, const std::string& sessionId) {
  int id = ++nextId_;
  json message{{"id", id}, {"method", method}, {"params", params}};
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  beast::error_code error;
  connection_->socket.text(true);
  connection_->socket.write(net::buffer(message.dump()), error);
  if (error) throw DevToolsError(method + ": cannot send: " + error.message());
  for (;;) {
    beast::flat_buffer buffer;
    connection_->socket.read(buffer, error);
    if (error) throw DevToolsError(method + ": no answer: " + error.message());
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
  beast::error_code error;
  connection_->socket.text(true);
  connection_->socket.write(net::buffer(leave.dump()), error);
  if (error) throw DevToolsError("cannot answer the page's question before leaving: " + error.message());
  return true;
}

void DevToolsClient::answerLeavingQuestions() {
  // Waiting here is the point: no read time-out.
  timeval forever{0, 0};
  ::setsockopt(connection_->socket.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
  for (;;) {
    beast::flat_buffer buffer;
    beast::error_code error;
    connection_->socket.read(buffer, error);
    if (error) return;  // the browser has gone, or interrupt()
    auto message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (message.is_object()) answerLeavingQuestion(message);
  }
}

void DevToolsClient::interrupt() { ::shutdown(connection_->socket.next_layer().native_handle(), SHUT_RDWR); }

}  // namespace quarnel::testing::browser
