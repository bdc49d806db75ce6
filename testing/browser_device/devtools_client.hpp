// A blocking client of a browser's DevTools Protocol over its loopback WebSocket: one command
// at a time, each answered before the next is sent; events that arrive meanwhile are dropped,
// but for a page's question before it is left (sent to sessions that enabled the Page
// domain), which is answered "leave".
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace quarnel::testing::browser {

struct DevToolsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DevToolsClient {
 public:
  // Connects to ws://127.0.0.1:<port><path> within `timeoutSeconds`; a command whose answer
  // takes longer fails with DevToolsError saying so, rather than hanging the tool that waits
  // for it, and the connection is of no further use.
  DevToolsClient(int port, const std::string& path, int timeoutSeconds = 60);
  ~DevToolsClient();
  DevToolsClient(const DevToolsClient&) = delete;
  DevToolsClient& operator=(const DevToolsClient&) = delete;

  // The command's result; throws DevToolsError with the browser's message when it fails.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& sessionId = {});

  // Reads the connection until it ends (the browser quits, or interrupt()), answering every
  // question before leaving a page as it comes: a phone never asks before an app is stopped or
  // replaced, and an unanswered question stops the page from painting or navigating, which
  // would hold every later command. No other call may run meanwhile.
  void answerLeavingQuestions();
  // Ends answerLeavingQuestions() from another thread.
  void interrupt();

 private:
  struct Connection;
  // True when `message` was such a question, now answered.
  bool answerLeavingQuestion(const nlohmann::json& message);
  void send(const nlohmann::json& message, std::chrono::steady_clock::time_point deadline, const std::string& what);

  std::unique_ptr<Connection> connection_;
  int nextId_ = 0;
};

}  // namespace quarnel::testing::browser
