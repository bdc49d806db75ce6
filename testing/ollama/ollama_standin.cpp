/*
 * Runs an HTTP server on the loopback address that answers the model list, pull and chat calls of
 * the Ollama API, with scripted replies or plausible defaults. Tests set scripts and read back
 * recorded requests from their own thread while the server's threads handle calls, so both sides
 * go through one mutex. The set of models links the calls: a finished pull adds to it, the list
 * shows it, and an unscripted chat is refused for a model outside it. The constructor returns once
 * the server is running, and the destructor stops it and joins its thread.
 */
#include "testing/ollama/ollama_standin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quarnel::testing {
using nlohmann::json;

// The mutex guards the fields declared after it. The port needs no lock: it is set before the
// thread starts and does not change afterwards.
struct OllamaStandIn::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::set<std::string> models;
  std::optional<Reply> tagsReply;
  // Scripts wait in a queue per model name, and each pull of that name uses up one.
  std::map<std::string, std::vector<PullScript>> pulls;
  std::vector<Reply> chats;
  std::vector<std::string> pullBodies, chatBodies;
  int tagRequests = 0;

  // Takes no lock itself: the caller must hold the mutex, which cannot be locked twice by one
  // thread.
  json tags() const {
    json list = json::array();
    for (const auto& name : models) {
      list.push_back({{"name", name},
                      {"model", name},
                      {"modified_at", "2026-01-01T00:00:00Z"},
                      {"size", 4096},
                      {"digest", "sha256:0000"},
                      {"details", {{"format", "gguf"}, {"family", "stand-in"}}}});
    }
    return json{{"models", list}};
  }

  static void reply(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, "application/json; charset=utf-8");
  }

  void onTags(httplib::Response& response) {
    std::lock_guard lock(mutex);
    ++tagRequests;
    if (tagsReply) return reply(response, *tagsReply);
    reply(response, {200, tags().dump()});
  }

  void onPull(const httplib::Request& request, httplib::Response& response) {
    // With exceptions off, malformed JSON gives a discarded value that is not an object, so the
    // name stays empty and the answer is 400.
    auto body = json::parse(request.body, nullptr, false);
    std::string name;
    if (body.is_object()) {
      // The runtime takes "model"; older clients send "name".
      if (body.contains("model") && body["model"].is_string()) name = body["model"];
      else if (body.contains("name") && body["name"].is_string()) name = body["name"];
    }
    // Used when no script is left for the name: a successful pull of 2048 bytes that adds the
    // model.
    PullScript script{200, defaultPullLines(2048), true};
    {
      // The lock ends with this block, so a slow scripted pull does not hold up other calls.
      std::lock_guard lock(mutex);
      pullBodies.push_back(request.body);
      if (auto found = pulls.find(name); found != pulls.end() && !found->second.empty()) {
        script = found->second.front();
        found->second.erase(found->second.begin());
      }
    }
    if (name.empty()) return reply(response, {400, R"({"error":"model is required"})"});
    // A refused pull is not streamed: the first line becomes the whole body, and delays and
    // addsModel play no part.
    if (script.status != 200) {
      std::string text = script.lines.empty() ? R"({"error":"pull failed"})" : script.lines.front().json;
      return reply(response, {script.status, text});
    }
    response.status = 200;
    // The provider runs after this method has returned, hence the copies of script and name. It
    // sends the whole script in one call and so ignores the offset.
    response.set_chunked_content_provider(
        "application/x-ndjson", [this, script, name](std::size_t, httplib::DataSink& sink) {
          for (const auto& line : script.lines) {
            if (line.delayBefore.count() > 0) std::this_thread::sleep_for(line.delayBefore);
            std::string text = line.json + "\n";
            // Returning false aborts the response when the client has gone; the model is then not
            // added.
            if (!sink.is_writable() || !sink.write(text.data(), text.size())) return false;
          }
          // Added before the stream is closed, so a client that has read to the end finds the
          // model listed.
          if (script.addsModel) {
            std::lock_guard lock(mutex);
            models.insert(name);
          }
          sink.done();
          return true;
        });
  }

  // A scripted reply wins over every check, even for a malformed body or an unknown model. Without
  // one, the model must be in the set under exactly the name sent.
  void onChat(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    chatBodies.push_back(request.body);
    if (!chats.empty()) {
      Reply next = chats.front();
      // The last reply stays and repeats: with A and B scripted, calls get A, B, B and so on.
      if (chats.size() > 1) chats.erase(chats.begin());
      return reply(response, next);
    }
    auto body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("model") || !body["model"].is_string()) {
      return reply(response, {400, R"({"error":"model is required"})"});
    }
    std::string model = body["model"];
    if (!models.contains(model)) {
      return reply(response, {404, json{{"error", "model \"" + model + "\" not found, try pulling it first"}}.dump()});
    }
    // A request that offers tools gets a tool call instead of text, with the same token counts as
    // the plain answer.
    if (body.contains("tools") && body["tools"].is_array() && !body["tools"].empty()) {
      return reply(response, toolCallReply(R"({"ok":true})", 11, 7));
    }
    json answer{{"model", model},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"message", {{"role", "assistant"}, {"content", R"({"ok":true})"}}},
                {"done_reason", "stop"},
                {"done", true},
                {"prompt_eval_count", 11},
                {"eval_count", 7}};
    reply(response, {200, answer.dump()});
  }
};

OllamaStandIn::OllamaStandIn(int port) : impl_(std::make_unique<Impl>()) {
  auto& server = impl_->server;
  server.Get("/api/tags", [this](const httplib::Request&, httplib::Response& response) { impl_->onTags(response); });
  server.Post("/api/pull", [this](const httplib::Request& request, httplib::Response& response) {
    impl_->onPull(request, response);
  });
  server.Post("/api/chat", [this](const httplib::Request& request, httplib::Response& response) {
    impl_->onChat(request, response);
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("Ollama is running", "text/plain; charset=utf-8");
  });
  // Port 0 lets the system choose; port() then tells which one it was.
  if (port == 0) {
    impl_->port = server.bind_to_any_port("127.0.0.1");
  } else if (server.bind_to_port("127.0.0.1", port)) {
    impl_->port = port;
  } else {
    impl_->port = -1;
  }
  // Thrown before the thread exists, so there is nothing to join.
  if (impl_->port <= 0) throw std::runtime_error("the Ollama stand-in cannot listen on 127.0.0.1");
  // Listening blocks until stop(), so it needs its own thread. The wait below ensures that a
  // destructor called right away finds a running server to stop.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

OllamaStandIn::~OllamaStandIn() {
  // Must precede the join, which would otherwise wait for a listener that does not end.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int OllamaStandIn::port() const { return impl_->port; }

std::string OllamaStandIn::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void OllamaStandIn::addModel(const std::string& name) {
  std::lock_guard lock(impl_->mutex);
  impl_->models.insert(name);
}

std::set<std::string> OllamaStandIn::models() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->models;
}

void OllamaStandIn::setTagsReply(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->tagsReply = std::move(reply);
}

// Appends, so two calls for one name script two successive pulls.
void OllamaStandIn::scriptPull(const std::string& name, PullScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->pulls[name].push_back(std::move(script));
}

// For 2048 bytes the layer is reported at 1024 and then at 2048, with no delay before any line.
std::vector<OllamaStandIn::PullLine> OllamaStandIn::defaultPullLines(std::int64_t totalBytes) {
  auto layer = [totalBytes](std::int64_t completed) {
    return json{{"status", "pulling 0000layer"}, {"digest", "sha256:0000layer"}, {"total", totalBytes},
                {"completed", completed}}
        .dump();
  };
  return {{R"({"status":"pulling manifest"})", {}},
          {layer(totalBytes / 2), {}},
          {layer(totalBytes), {}},
          {R"({"status":"verifying sha256 digest"})", {}},
          {R"({"status":"writing manifest"})", {}},
          {R"({"status":"success"})", {}}};
}

// Replaces earlier replies; an empty list brings back the default answers.
void OllamaStandIn::scriptChat(std::vector<Reply> replies) {
  std::lock_guard lock(impl_->mutex);
  impl_->chats = std::move(replies);
}

// The arguments must be valid JSON, or parsing throws; they are embedded as a JSON value, not as a
// string.
OllamaStandIn::Reply OllamaStandIn::toolCallReply(const std::string& argumentsJson, int promptTokens,
                                                  int completionTokens) {
  json answer{{"model", "stand-in"},
              {"created_at", "2026-01-01T00:00:00Z"},
              {"message",
               {{"role", "assistant"},
                {"content", ""},
                {"tool_calls", json::array({{{"function", {{"name", "answer"}, {"arguments", json::parse(argumentsJson)}}}}})}}},
              {"done_reason", "stop"},
              {"done", true},
              {"prompt_eval_count", promptTokens},
              {"eval_count", completionTokens}};
  return {200, answer.dump()};
}

std::vector<std::string> OllamaStandIn::pullBodies() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pullBodies;
}

std::vector<std::string> OllamaStandIn::chatBodies() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->chatBodies;
}

int OllamaStandIn::tagRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tagRequests;
}

// Binds to port 0, so that the system picks a port, and reads the choice back. Closing the socket
// releases the port, so it is known to be free only at that moment.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("no socket for a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  // Checked after the close, so that a failed bind does not leak the socket.
  if (port <= 0) throw std::runtime_error("no free loopback port");
  return port;
}

}  // namespace quarnel::testing
