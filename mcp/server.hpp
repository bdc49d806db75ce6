// The protocol loop of quarnel-mcp: JSON-RPC 2.0, one object per line, on standard input and
// standard output. Requests other than "tools/call" are answered at once and in input order;
// every "tools/call" runs on a thread of its own, so long calls (a long poll of a result)
// never stop the loop, and their answers leave when each finishes. `run` returns when input
// has ended and every running call has answered.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_protocol.hpp"
#include "mcp/tool_registry.hpp"

namespace quarnel::mcp {

class MCPServer {
 public:
  // A line longer than this is refused as a whole (a -32700 answer once its end arrives)
  // instead of growing the buffer without bound.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024 * 1024;

  // `maxLineBytes` is the limit above; tests pass a small one.
  MCPServer(const ToolRegistry& registry, ServerInfo serverInfo, int inputFd = 0, int outputFd = 1,
            std::size_t maxLineBytes = kMaxLineBytes);
  ~MCPServer();
  MCPServer(const MCPServer&) = delete;
  MCPServer& operator=(const MCPServer&) = delete;

  void run();

 private:
  void handleLine(const std::string& line);
  std::string dispatch(const JSONRPCRequest& request);
  std::string handleInitialize(const JSONRPCRequest& request);
  void startToolsCall(JSONRPCRequest request);
  void respondToToolsCall(const JSONRPCRequest& request);
  // Hands the tool's answer to `done`, maybe later; throws the failures answered as errors.
  void handleToolsCall(const JSONRPCRequest& request, MCPTool::Done done);
  void answerInline(const JSONRPCRequest& request);
  void send(JSONRPCResponse response);
  void sendResult(const JSONRPCID& id, const nlohmann::json& result);
  void sendProgressNotification(const nlohmann::json& token, double progress, std::optional<double> total,
                                const std::string& message);
  void writeLine(const std::string& bytes);
  void joinFinishedCalls();
  // Hands a progress line to the progress writer and returns at once: a tool's emit never
  // waits for the output, which another call's long answer may hold.
  void queueProgressLine(std::string bytes);
  void writeProgressLines();
  // Writes what is queued, then ends the progress writer.
  void stopProgressWriter();

  const ToolRegistry& registry_;
  ServerInfo serverInfo_;
  int inputFd_;
  int outputFd_;
  std::size_t maxLineBytes_;

  std::mutex outputMutex_;  // one message and its line feed at a time

  std::mutex progressMutex_;  // the queue only, never held while writing
  std::condition_variable progressQueued_;
  std::deque<std::string> progressLines_;
  bool progressStopping_ = false;
  std::thread progressWriter_;

  std::mutex callsMutex_;
  std::condition_variable callsChanged_;
  std::uint64_t nextCallId_ = 0;
  std::map<std::uint64_t, std::thread> inFlightToolCalls_;
  std::vector<std::uint64_t> finishedCalls_;
  std::size_t pendingAnswers_ = 0;  // calls not answered yet, with or without their thread
};

}  // namespace quarnel::mcp
