/*
 * Keeps tools in a map guarded by one mutex and runs them by name. The blocking call is built on
 * callAsync: it passes a callback that fulfils a promise, then waits on the future. Running a tool
 * happens after the lock is released, so a slow one does not block lookups.
 */
#include "mcp/tool_registry.hpp"

#include <future>

#include <nlohmann/json.hpp>

#include "mcp/json_rpc.hpp"

namespace quarnel::mcp {

void ToolRegistry::registerTool(std::shared_ptr<const MCPTool> tool) {
  std::lock_guard lock(mutex_);
  auto name = tool->name();
  tools_[name] = std::move(tool);
}

std::vector<ToolDescriptor> ToolRegistry::descriptors() const {
  std::lock_guard lock(mutex_);
  std::vector<ToolDescriptor> out;
  for (const auto& [name, tool] : tools_)  // std::map keeps plain string order
    out.push_back({tool->name(), tool->description(), tool->inputSchema()});
  return out;
}

void ToolRegistry::callAsync(const std::string& name, const std::optional<core::AnyCodable>& arguments,
                             MCPTool::Done done) const {
  // The copied shared_ptr keeps the tool alive if a registration replaces it during the run.
  std::shared_ptr<const MCPTool> tool;
  {
    std::lock_guard lock(mutex_);
    auto found = tools_.find(name);
    if (found == tools_.end()) throw JSONRPCError(-32602, "Unknown tool: " + name);
    tool = found->second;
  }
  if (!arguments) return tool->callAsync(nullptr, std::move(done));
  nlohmann::json value = arguments->toJson("arguments");
  // The pointer is to a local, so a tool that answers later must copy what it needs before
  // returning.
  tool->callAsync(&value, std::move(done));
}

ToolsCallResult ToolRegistry::call(const std::string& name, const std::optional<core::AnyCodable>& arguments) const {
  auto answer = std::make_shared<std::promise<ToolsCallResult>>();
  auto future = answer->get_future();
  // std::function needs a copyable callable and a promise is move-only, hence the shared_ptr.
  callAsync(name, arguments, [answer](ToolsCallResult result) { answer->set_value(std::move(result)); });
  return future.get();
}

}  // namespace quarnel::mcp
