// What every tool of quarnel-mcp shares: how arguments are read (each key by its JSON kind,
// a value of another kind counting as absent), request ids, trimming, and the application
// start that follows every written request.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "mcp/mcp_protocol.hpp"
#include "mcp/quarnel_launcher.hpp"
#include "mcp/tool_registry.hpp"

namespace quarnel::mcp {

// What the tools reach outside themselves; the program passes the real clock and launcher.
struct ToolEnvironment {
  base::Clock& clock;
  const AppLauncher& launcher;
};

// The arguments object, or nothing when the arguments are absent or no object.
const nlohmann::json* argumentsObject(const nlohmann::json* arguments);

std::optional<std::string> stringMember(const nlohmann::json* object, std::string_view key);
std::optional<bool> boolMember(const nlohmann::json* object, std::string_view key);
// A list of strings only, or an object whose values are all strings; else nothing.
std::optional<std::vector<std::string>> stringsMember(const nlohmann::json* object, std::string_view key);
std::optional<std::map<std::string, std::string>> stringMapMember(const nlohmann::json* object, std::string_view key);
// An integer, or a floating-point number without fraction inside the 64-bit range.
std::optional<std::int64_t> intValue(const nlohmann::json* value);
std::optional<std::int64_t> intMember(const nlohmann::json* object, std::string_view key);
std::optional<double> numberMember(const nlohmann::json* object, std::string_view key);
const nlohmann::json* member(const nlohmann::json* object, std::string_view key);
// The member when it is an array of objects only, else nothing.
const nlohmann::json* arrayOfObjectsMember(const nlohmann::json* object, std::string_view key);

// White space and line breaks (Unicode's, not only ASCII's) removed from both ends.
inline std::string trimmed(std::string_view text) { return std::string(base::trimmed(text)); }

// A new random UUID in lower-case text.
std::string newRequestId();

// The lower-cased id when it parses as a UUID.
std::optional<std::string> canonicalRequestId(const std::string& text);
using base::lowercasedAscii;

// Compact, sorted keys, slashes as they are: the answers' inline JSON.
std::string compactJson(const nlohmann::json& value);

struct LaunchOutcome {
  std::string appText;  // the application's path, or "<not found>"
  bool started = false;
};
// Finds the application and starts it. With `warnWhenMissing`, a missing application leaves
// the WARN line "Could not locate Quarnel.app to launch".
LaunchOutcome launchApplication(const AppLauncher& launcher, bool warnWhenMissing);

// "error:invalid_request_id" naming what the agent sent, or "<missing>".
ToolsCallResult invalidRequestId(const std::optional<std::string>& given);
// An object schema requiring a UUID "requestId", plus `extraProperties`.
nlohmann::json requestIdSchema(const char* description, nlohmann::json extraProperties);

inline constexpr const char* kLaunchFailedMarker = "  (LAUNCH FAILED — open Quarnel manually)";

// Every tool, in the order the program registers them.
std::vector<std::shared_ptr<const MCPTool>> makeTools(const ToolEnvironment& environment);

std::shared_ptr<const MCPTool> makeHealthTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeListInteractionTypesTool();
std::shared_ptr<const MCPTool> makeCreateTestTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeRunTestTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeGetResultTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeCancelRunTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeDescribeProjectTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeExploreFlowTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeExtractUdiTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeDeleteUdiTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeResetWorldMapTool(const ToolEnvironment& environment);
std::shared_ptr<const MCPTool> makeGetStatusTool(const ToolEnvironment& environment);

}  // namespace quarnel::mcp

namespace quarnel::mcp {

// A tool made of its texts and two functions; every tool of the server is one.
class BasicTool final : public MCPTool {
 public:
  using Schema = std::function<nlohmann::json()>;
  using NativeSchema = std::function<core::AnyCodable()>;
  using Call = std::function<ToolsCallResult(const nlohmann::json* arguments)>;

  BasicTool(std::string name, std::string description, Schema schema, Call call)
      : BasicTool(std::move(name), std::move(description),
                  NativeSchema([schema = std::move(schema)] { return core::AnyCodable::fromJson(schema()); }),
                  std::move(call)) {}
  // For a schema that is built as a value map already (create_test's), so it is not
  // converted twice on every tools/list.
  BasicTool(std::string name, std::string description, NativeSchema schema, Call call)
      : name_(std::move(name)), description_(std::move(description)), schema_(std::move(schema)),
        call_(std::move(call)) {}

  // For a tool whose answer may come later (get_result's wait).
  using AsyncCall = std::function<void(const nlohmann::json* arguments, Done done)>;
  BasicTool(std::string name, std::string description, Schema schema, AsyncCall call)
      : name_(std::move(name)),
        description_(std::move(description)),
        schema_([schema = std::move(schema)] { return core::AnyCodable::fromJson(schema()); }),
        asyncCall_(std::move(call)) {}

  std::string name() const override { return name_; }
  std::string description() const override { return description_; }
  core::AnyCodable inputSchema() const override { return schema_(); }
  ToolsCallResult call(const nlohmann::json* arguments) const override {
    if (call_) return call_(arguments);
    auto answer = std::make_shared<std::promise<ToolsCallResult>>();
    auto future = answer->get_future();
    asyncCall_(arguments, [answer](ToolsCallResult result) { answer->set_value(std::move(result)); });
    return future.get();
  }
  void callAsync(const nlohmann::json* arguments, Done done) const override {
    if (asyncCall_) return asyncCall_(arguments, std::move(done));
    done(call_(arguments));
  }

 private:
  std::string name_, description_;
  NativeSchema schema_;
  Call call_;
  AsyncCall asyncCall_;
};

}  // namespace quarnel::mcp
