// The tool interface of quarnel-mcp and the one registry through which the server lists and
// calls tools by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mcp/mcp_protocol.hpp"

namespace quarnel::mcp {

class MCPTool {
 public:
  virtual ~MCPTool() = default;
  virtual std::string name() const = 0;
  virtual std::string description() const = 0;
  // The JSON Schema object of the arguments, built afresh on every read.
  virtual core::AnyCodable inputSchema() const = 0;
  // `arguments` is whatever JSON value the client sent, or null when it sent none. Throws
  // JSONRPCError for the failures a client is to receive as JSON-RPC errors.
  virtual ToolsCallResult call(const nlohmann::json* arguments) const = 0;
  // The answer handed to `done`, maybe later and from another thread, for a tool whose call
  // waits without holding the caller's thread. A JSONRPCError is thrown before `done` is ever
  // called. By default the answer of `call`, at once.
  using Done = std::function<void(ToolsCallResult)>;
  virtual void callAsync(const nlohmann::json* arguments, Done done) const { done(call(arguments)); }
};

class ToolRegistry {
 public:
  // A tool already stored under that name is replaced.
  void registerTool(std::shared_ptr<const MCPTool> tool);
  // One descriptor per tool, sorted by name in plain string order.
  std::vector<ToolDescriptor> descriptors() const;
  // Looks the tool up by exact name and runs it outside the registry's lock. An unknown
  // name throws JSONRPCError -32602 "Unknown tool: <name>"; a tool's own error passes on.
  // Waits for the answer of a tool that answers later.
  ToolsCallResult call(const std::string& name, const std::optional<core::AnyCodable>& arguments) const;
  // The same, the answer handed to `done` (see MCPTool::callAsync).
  void callAsync(const std::string& name, const std::optional<core::AnyCodable>& arguments, MCPTool::Done done) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const MCPTool>> tools_;
};

}  // namespace quarnel::mcp
