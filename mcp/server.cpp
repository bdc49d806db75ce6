#include "mcp/server.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "core/json_fields.hpp"
#include "mcp/client_identity.hpp"
#include "mcp/logger.hpp"
#include "mcp/progress_reporter.hpp"

namespace quarnel::mcp {

using nlohmann::json;

namespace {

constexpr const char* kDefaultProtocolVersion = "2025-03-26";

std::string emptyObject() { return "{}"; }

// The name of an exception for log lines: its type-independent text is all we have.
std::string textualForm(const std::exception& error) { return error.what(); }

// Writes every byte of `parts` to `fd`; false once the client has gone.
bool writeFully(int fd, iovec* parts, int count) {
  int part = 0;
  while (part < count) {
    ssize_t written = ::writev(fd, parts + part, count - part);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // nothing else can reach it
    auto left = static_cast<std::size_t>(written);
    for (; part < count && left >= parts[part].iov_len; ++part) left -= parts[part].iov_len;
    if (part < count) {
      parts[part].iov_base = static_cast<char*>(parts[part].iov_base) + left;
      parts[part].iov_len -= left;
    }
  }
  return true;
}

const char kNewline = '\n';
// How much of a streamed line is gathered before it is written.
constexpr std::size_t kWriteBytes = 64 * 1024;

}  // namespace

MCPServer::MCPServer(const ToolRegistry& registry, ServerInfo serverInfo, int inputFd, int outputFd,
                     std::size_t maxLineBytes)
    : registry_(registry),
      serverInfo_(std::move(serverInfo)),
      inputFd_(inputFd),
      outputFd_(outputFd),
      maxLineBytes_(maxLineBytes),
      progressWriter_([this] { writeProgressLines(); }) {}

MCPServer::~MCPServer() {
  {
    std::unique_lock lock(callsMutex_);
    for (auto& [id, thread] : inFlightToolCalls_)
      if (thread.joinable()) thread.join();
  }
  stopProgressWriter();
}

void MCPServer::queueProgressLine(std::string bytes) {
  {
    std::lock_guard lock(progressMutex_);
    progressLines_.push_back(std::move(bytes));
  }
  progressQueued_.notify_one();
}

void MCPServer::writeProgressLines() {
  std::unique_lock lock(progressMutex_);
  for (;;) {
    progressQueued_.wait(lock, [&] { return progressStopping_ || !progressLines_.empty(); });
    if (progressLines_.empty()) return;  // stopping, and nothing left
    std::string line = std::move(progressLines_.front());
    progressLines_.pop_front();
    lock.unlock();
    writeLine(line);
    lock.lock();
  }
}

void MCPServer::stopProgressWriter() {
  {
    std::lock_guard lock(progressMutex_);
    progressStopping_ = true;
  }
  progressQueued_.notify_one();
  if (progressWriter_.joinable()) progressWriter_.join();
}

void MCPServer::run() {
  Logger::emit("INFO", "quarnel-mcp starting (" + serverInfo_.name + " v" + serverInfo_.version + ")");
  std::string buffer;
  bool discarding = false;  // inside a line that outgrew the limit
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    ssize_t count = ::read(inputFd_, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Logger::emit("ERROR", std::string("Reading standard input failed: ") + std::strerror(errno));
    if (count <= 0) break;
    // The bytes already in the buffer hold no line feed: only the new chunk is searched for
    // the first one, so a line arriving in many chunks costs no more than its length.
    std::size_t searchFrom = buffer.size();
    buffer.append(chunk.data(), static_cast<std::size_t>(count));
    std::size_t start = 0;
    for (;;) {
      auto newline = buffer.find('\n', std::max(start, searchFrom));
      if (newline == std::string::npos) break;
      std::string line = buffer.substr(start, newline - start);
      start = newline + 1;
      if (discarding || line.size() > maxLineBytes_) {
        discarding = false;
        Logger::emit("ERROR", "Parse error: line longer than " + std::to_string(maxLineBytes_) + " bytes");
        send(JSONRPCResponse::failure(JSONRPCID::null(), JSONRPCError(-32700, "Line too long")));
        continue;
      }
      if (line.empty()) continue;
      handleLine(line);
    }
    buffer.erase(0, start);
    if (buffer.size() > maxLineBytes_) {
      discarding = true;
      buffer.clear();
    }
    if (discarding) buffer.clear();
  }
  // A last line without its line feed is never handled.
  std::size_t running = 0;
  {
    std::lock_guard lock(callsMutex_);
    running = std::max(inFlightToolCalls_.size() - finishedCalls_.size(), pendingAnswers_);
  }
  if (running > 0) Logger::emit("INFO", "stdin closed; draining " + std::to_string(running) + " in-flight tool call(s)");
  {
    std::unique_lock lock(callsMutex_);
    // The calls' threads, and the answers still waiting without one.
    callsChanged_.wait(lock, [&] { return finishedCalls_.size() == inFlightToolCalls_.size() && pendingAnswers_ == 0; });
  }
  joinFinishedCalls();
  stopProgressWriter();  // the progress already told goes out before the server ends
  Logger::emit("INFO", "stdin closed; exiting");
}

void MCPServer::handleLine(const std::string& line) {
  JSONRPCRequest request;
  try {
    request = JSONRPCRequest::decode(line);
  } catch (const JsonRpcDecodingError& error) {
    Logger::emit("ERROR", std::string("Parse error: ") + error.what());
    send(JSONRPCResponse::failure(JSONRPCID::null(), JSONRPCError(-32700, error.what())));
    return;
  }
  Logger::emit("INFO", "→ " + request.method + " (id=" + (request.id ? request.id->logText() : "notification") + ")");
  if (request.method == "tools/call") {
    startToolsCall(std::move(request));
    return;
  }
  answerInline(request);
}

void MCPServer::answerInline(const JSONRPCRequest& request) {
  try {
    std::string result = dispatch(request);
    if (request.id) send(JSONRPCResponse::success(*request.id, std::move(result)));
  } catch (const JSONRPCError& error) {
    if (request.id) {
      send(JSONRPCResponse::failure(*request.id, error));
    } else {
      Logger::emit("WARN", "Notification " + request.method + " raised error (no response sent): " + error.message());
    }
  } catch (const std::exception& error) {
    Logger::emit("ERROR", "Unhandled error in " + request.method + ": " + textualForm(error));
    if (request.id) send(JSONRPCResponse::failure(*request.id, JSONRPCError(-32603, error.what())));
  }
}

std::string MCPServer::dispatch(const JSONRPCRequest& request) {
  const std::string& method = request.method;
  if (method == "initialize") return handleInitialize(request);
  if (method == "notifications/initialized" || method == "ping") return emptyObject();
  // The registry is asked afresh every time: each tool's schema as it reads at that moment.
  if (method == "tools/list") return base::writeJson(ToolsListResult{registry_.descriptors()}.toJson());
  if (method == "shutdown") {
    Logger::emit("INFO", "Received shutdown");
    return emptyObject();
  }
  throw JSONRPCError(-32601, "Method not found: " + method);
}

std::string MCPServer::handleInitialize(const JSONRPCRequest& request) {
  std::optional<std::string> requested;
  if (request.paramsJson) {
    json params = base::parseJson(*request.paramsJson);
    // Read leniently: what the client leaves out or sends of another kind is not there.
    if (params.is_object()) {
      const json* clientInfo = core::wire::member(params, "clientInfo");
      if (auto name = clientInfo ? core::wire::lenient<std::string>(*clientInfo, "name", "") : std::nullopt) {
        ClientIdentity::setName(*name);
        Logger::emit("INFO", "Client identified: " + *name);
      }
      requested = core::wire::lenient<std::string>(params, "protocolVersion", "");
    }
  }
  std::string chosen = requested.value_or(kDefaultProtocolVersion);
  Logger::emit("INFO", "initialize: protocolVersion requested=" + requested.value_or("<none>") + " → responding " + chosen);
  InitializeResult result{chosen, ServerCapabilities{ToolsCapability{false}}, serverInfo_};
  return base::writeJson(result.toJson());
}

void MCPServer::startToolsCall(JSONRPCRequest request) {
  joinFinishedCalls();  // threads of answered calls are reaped here, so they never pile up
  std::lock_guard lock(callsMutex_);
  std::uint64_t id = nextCallId_++;
  inFlightToolCalls_.emplace(id, std::thread([this, id, request = std::move(request)] {
    respondToToolsCall(request);
    std::lock_guard done(callsMutex_);
    finishedCalls_.push_back(id);
    callsChanged_.notify_all();
  }));
}

void MCPServer::joinFinishedCalls() {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(callsMutex_);
    for (auto id : finishedCalls_) {
      auto found = inFlightToolCalls_.find(id);
      if (found == inFlightToolCalls_.end()) continue;
      finished.push_back(std::move(found->second));
      inFlightToolCalls_.erase(found);
    }
    finishedCalls_.clear();
  }
  for (auto& thread : finished) thread.join();
}

void MCPServer::respondToToolsCall(const JSONRPCRequest& request) {
  {
    std::lock_guard lock(callsMutex_);
    ++pendingAnswers_;
  }
  // Called once: with the tool's answer (maybe later, from the wait loop), or here on a failure.
  auto answered = [this] {
    std::lock_guard lock(callsMutex_);
    --pendingAnswers_;
    callsChanged_.notify_all();
  };
  try {
    handleToolsCall(request, [this, id = request.id, answered](ToolsCallResult result) {
      try {
        if (id) sendResult(*id, std::move(result).toJson());
      } catch (const std::exception& error) {
        Logger::emit("ERROR", "Unhandled error in tools/call: " + textualForm(error));
        if (id) send(JSONRPCResponse::failure(*id, JSONRPCError(-32603, error.what())));
      }
      answered();
    });
  } catch (const JSONRPCError& error) {
    if (request.id) {
      send(JSONRPCResponse::failure(*request.id, error));
    } else {
      Logger::emit("WARN", "tools/call notification raised error (no response sent): " + error.message());
    }
    answered();
  } catch (const std::exception& error) {
    Logger::emit("ERROR", "Unhandled error in tools/call: " + textualForm(error));
    if (request.id) send(JSONRPCResponse::failure(*request.id, JSONRPCError(-32603, error.what())));
    answered();
  }
}

void MCPServer::handleToolsCall(const JSONRPCRequest& request, MCPTool::Done done) {
  if (!request.paramsJson) throw JSONRPCError(-32602, "tools/call requires params");
  json params = base::parseJson(*request.paramsJson);
  ToolsCallParams call;
  try {
    call = ToolsCallParams::fromJson(params);
  } catch (const std::exception& error) {
    throw JSONRPCError(-32602, std::string("tools/call params malformed: ") + error.what());
  }
  std::optional<json> token;
  if (params.is_object()) {
    auto meta = params.find("_meta");
    if (meta != params.end() && meta->is_object()) {
      auto found = meta->find("progressToken");
      if (found != meta->end()) token = *found;
    }
  }
  Logger::emit("INFO", "tools/call " + call.name + ": progressToken " + (token ? "present" : "ABSENT"));
  if (token) {
    // A tool that answers later keeps a copy of the reporter for its wait.
    ProgressReporter reporter{[this, token = *token](double progress, std::optional<double> total,
                                                      const std::string& message) {
      sendProgressNotification(token, progress, total, message);
    }};
    ProgressReporter::Binding binding(&reporter);
    registry_.callAsync(call.name, call.arguments, std::move(done));
  } else {
    registry_.callAsync(call.name, call.arguments, std::move(done));
  }
}

void MCPServer::send(JSONRPCResponse response) {
  std::string bytes;
  try {
    bytes = std::move(response).encode();
  } catch (const std::exception& error) {
    Logger::emit("ERROR", std::string("Failed to encode response: ") + error.what());
    return;
  }
  writeLine(bytes);
}

void MCPServer::sendResult(const JSONRPCID& id, const json& result) {
  // A dry run first, into a sink that keeps nothing: what the writer refuses throws here, to
  // the caller's handling, before any byte of the line goes out, so the client never sees
  // half a line.
  JSONRPCResponse::writeSuccess(id, result, [](std::string_view) {});
  // Then the line goes out as it is written, a piece at a time, never held whole: an answer
  // the size of a large project's context costs its own size, not that again as its line.
  std::string pending;
  bool open = true;
  auto flush = [&](bool withNewline) {
    iovec parts[2] = {{pending.data(), pending.size()}, {const_cast<char*>(&kNewline), 1}};
    if (open) open = writeFully(outputFd_, parts, withNewline ? 2 : 1);
    pending.clear();
  };
  std::lock_guard lock(outputMutex_);
  JSONRPCResponse::writeSuccess(id, result, [&](std::string_view piece) {
    pending += piece;
    if (pending.size() >= kWriteBytes) flush(false);
  });
  flush(true);
}

void MCPServer::sendProgressNotification(const json& token, double progress, std::optional<double> total,
                                         const std::string& message) {
  json params = {{"progressToken", token}, {"progress", progress}, {"message", message}};
  if (total) params["total"] = *total;
  json notification = {{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}};
  std::string bytes;
  try {
    bytes = base::writeJson(notification, {.pretty = false, .escapeSlashes = true});
  } catch (const std::exception&) {
    return;  // dropped silently: progress is a courtesy, the call's answer still comes
  }
  queueProgressLine(std::move(bytes));
}

void MCPServer::writeLine(const std::string& bytes) {
  // The line and its end go out as one write where the pipe takes it, without a copy of a
  // large answer just to add its newline.
  iovec parts[2] = {{const_cast<char*>(bytes.data()), bytes.size()}, {const_cast<char*>(&kNewline), 1}};
  std::lock_guard lock(outputMutex_);
  writeFully(outputFd_, parts, 2);
}

}  // namespace quarnel::mcp
