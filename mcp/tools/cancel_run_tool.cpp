#include <system_error>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const kDescription =
    "Cancel a Quarnel run request you no longer need (e.g. you re-edited the code and the queued run is stale).\n"
    "\n"
    "Pass the requestId returned by run_test or create_test. Requests that Quarnel has not started yet (pending or "
    "queued) are cancelled outright. A run that is already executing is aborted cooperatively at the next step "
    "boundary. Either way, poll get_result — it reports status \"cancelled\" once the cancellation lands.";

}  // namespace

// The answer to an id that is no UUID; shared with get_result.
ToolsCallResult invalidRequestId(const std::optional<std::string>& given) {
  return ToolsCallResult::text(
      "error:invalid_request_id\n\nrequestId must be the UUID returned by create_test/run_test. Got: '" +
          given.value_or("<missing>") + "'",
      true);
}

json requestIdSchema(const char* description, json extraProperties) {
  json properties = {{"requestId",
                      {{"type", "string"},
                       {"pattern", "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"},
                       {"description", description}}}};
  for (auto& [key, value] : extraProperties.items()) properties[key] = value;
  return {{"type", "object"}, {"required", {"requestId"}}, {"additionalProperties", false}, {"properties", properties}};
}

std::shared_ptr<const MCPTool> makeCancelRunTool(const ToolEnvironment& environment) {
  auto schema = [] { return requestIdSchema("The requestId of the run to cancel.", json::object()); };
  return std::make_shared<BasicTool>("cancel_run", kDescription, schema, [environment](const json* arguments) {
    const json* args = argumentsObject(arguments);
    if (!args) throw JSONRPCError(-32602, "cancel_run requires arguments");
    auto given = stringMember(args, "requestId");
    auto id = given ? canonicalRequestId(*given) : std::nullopt;
    if (!id) return invalidRequestId(given);

    fs::path pending = core::AgentRunRequest::fileURL(*id);
    std::error_code error;
    if (fs::exists(pending, error)) {
      fs::remove(pending, error);
      try {
        core::AgentRunResult::Fields fields;
        fields.requestId = *id;
        fields.source = "run_test";
        fields.status = core::AgentRunStatus::cancelled;
        fields.updatedAt = environment.clock.now();
        fields.message = "Cancelled by cancel_run before Quarnel picked the request up.";
        core::AgentRunResult(fields).write();
      } catch (const std::exception&) {
        // The request file is gone, so the application will never run it; the agent's next
        // get_result then reports the id as unknown instead of cancelled.
      }
      Logger::emit("INFO", "cancel_run: removed unconsumed request " + *id);
      return ToolsCallResult::text("Run request " + *id +
                                   " cancelled (Quarnel had not picked it up yet). get_result now reports status "
                                   "\"cancelled\".");
    }
    core::AgentPaths::ensureAgentRunRequestsDirectoryExists();
    fs::path marker = core::AgentPaths::agentRunRequestsDirectory() / (*id + ".cancel");
    try {
      base::writeFileAtomically(marker, "");
    } catch (const std::exception& failure) {
      throw JSONRPCError(-32603, std::string("Failed to write cancel marker: ") + failure.what());
    }
    Logger::emit("INFO", "cancel_run: dropped cancel marker for " + *id);
    return ToolsCallResult::text("Cancellation requested for " + *id +
                                 ". A queued run is cancelled immediately; an executing run is aborted at the next "
                                 "step boundary. Poll get_result until it reports status \"cancelled\" (or a "
                                 "terminal result, if the run finished before the cancellation landed).");
  });
}

}  // namespace quarnel::mcp
