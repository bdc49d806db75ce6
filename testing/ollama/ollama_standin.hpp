// A loopback stand-in for the Ollama runtime's HTTP interface: "GET /api/tags" listing the
// models it holds, a streamed "POST /api/pull" that answers NDJSON progress lines (status,
// digest, total, completed, or an error) and then holds the model, and a non-streaming
// "POST /api/chat" that answers with a tool call or a content message and its token counts,
// the way the real runtime does. Pulls and chats can be scripted, and every request is kept
// for the tests to read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel::testing {

class OllamaStandIn {
 public:
  struct PullLine {
    std::string json;                       // one NDJSON line, without its newline
    std::chrono::milliseconds delayBefore{0};  // silence before it is sent
  };
  struct PullScript {
    int status = 200;
    std::vector<PullLine> lines;
    bool addsModel = true;  // the model is held once the stream ends
  };
  struct Reply {
    int status = 200;
    std::string body;
  };

  // Listens on 127.0.0.1: on `port`, or on a free port when it is 0.
  explicit OllamaStandIn(int port = 0);
  ~OllamaStandIn();
  OllamaStandIn(const OllamaStandIn&) = delete;
  OllamaStandIn& operator=(const OllamaStandIn&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>/"
  std::string baseUrl() const;

  void addModel(const std::string& name);
  std::set<std::string> models() const;
  // The answer of "GET /api/tags" instead of the model list, until cleared.
  void setTagsReply(std::optional<Reply> reply);

  // The next pull of `name`; without one a pull streams a manifest line, two progress lines
  // and "success", and then holds the model.
  void scriptPull(const std::string& name, PullScript script);
  // The default pull's lines for a model of `totalBytes` bytes.
  static std::vector<PullLine> defaultPullLines(std::int64_t totalBytes);

  // Answers of "POST /api/chat", in order; the last keeps answering. Without a script a chat
  // of a held model answers a call of its first tool with {"ok":true} (or a content
  // message of that object without tools), 11 prompt and 7 completion tokens.
  void scriptChat(std::vector<Reply> replies);
  static Reply toolCallReply(const std::string& argumentsJson, int promptTokens, int completionTokens);

  // The bodies received, in order.
  std::vector<std::string> pullBodies() const;
  std::vector<std::string> chatBodies() const;
  int tagRequests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A free loopback port at the moment of the call (for a server started by someone else).
int freeLoopbackPort();

}  // namespace quarnel::testing
