/*
 * Cancels a run according to the files found for its id. A request file still waiting is deleted
 * and a cancelled result is written in its stead; otherwise an empty marker file named after the
 * id asks for the cancellation. A finished run or an id without any trace gets an explanatory
 * answer and no marker. The id is checked before any path is built from it, and the waiting
 * request is looked for before the result envelope and the other traces.
 */
#include <system_error>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/explore_request.hpp"
#include "core/library_request.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/logger.hpp"
#include "mcp/result_file_store.hpp"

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

// Whether anything of the exchange names the request: its envelope, a request file of any kind waiting
// to be consumed, one the application archived after consuming it (its first envelope may not
// be written yet), or an agent-authored test file that carries the id.
bool requestIsKnown(const std::string& id) {
  // Passing an error_code keeps exists from throwing: a path that cannot be examined counts as
  // absent and the search goes on.
  std::error_code error;
  if (ResultFileStore::requestStillPending(id)) return true;
  if (fs::exists(core::AgentRunResult::fileURL(id), error)) return true;  // written, not yet readable
  const fs::path requests = core::AgentPaths::agentRunRequestsDirectory();
  // The run request is not in this list because cancel_run has already found its waiting file
  // missing before it asks here.
  for (const fs::path& file : {core::AgentExploreRequest::fileURL(id), core::AgentLibraryRequest::fileURL(id)})
    if (fs::exists(file, error)) return true;
  // An archived request keeps its file name, so only the directory differs from the waiting path.
  for (const fs::path& file : {core::AgentRunRequest::fileURL(id), core::AgentExploreRequest::fileURL(id),
                               core::AgentLibraryRequest::fileURL(id)})
    if (fs::exists(requests / "processed" / file.filename(), error)) return true;
  return false;
}

ToolsCallResult alreadyFinished(const std::string& id, const std::string& status) {
  return ToolsCallResult::text("Run request " + id + " already finished with status \"" + status +
                               "\"; there is nothing to cancel. get_result reports its result.");
}

ToolsCallResult unknownRequest(const std::string& id) {
  return ToolsCallResult::text("error:unknown_request_id\n\nNo request or result for requestId " + id +
                                   ", so nothing was cancelled. Either the id is wrong or the result was pruned "
                                   "(results are kept ~7 days). Pass the requestId that run_test or create_test "
                                   "returned.",
                               true);
}

}  // namespace

// The answer to an id that is no UUID; shared with get_result.
ToolsCallResult invalidRequestId(const std::optional<std::string>& given) {
  return ToolsCallResult::text(
      "error:invalid_request_id\n\nrequestId must be the UUID returned by create_test/run_test. Got: '" +
          given.value_or("<missing>") + "'",
      true);
}

// The schema sets additionalProperties to false, so a tool with further arguments has to declare
// them through extraProperties. An empty object adds none, and an extra named requestId would
// replace the entry built here.
json requestIdSchema(const char* description, json extraProperties) {
  json properties = {{"requestId",
                      {{"type", "string"},
                       {"pattern", "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"},
                       {"description", description}}}};
  for (auto& [key, value] : extraProperties.items()) properties[key] = value;
  // In nlohmann's brace syntax a list made up of string-keyed pairs becomes an object and other
  // lists become arrays, so {"requestId"} yields ["requestId"].
  return {{"type", "object"}, {"required", {"requestId"}}, {"additionalProperties", false}, {"properties", properties}};
}

std::shared_ptr<const MCPTool> makeCancelRunTool(const ToolEnvironment& environment) {
  auto schema = [] { return requestIdSchema("The requestId of the run to cancel.", json::object()); };
  return std::make_shared<BasicTool>("cancel_run", kDescription, schema, [environment](const json* arguments) {
    const json* args = argumentsObject(arguments);
    // Absent arguments end as a JSON-RPC error, whereas a missing or malformed id below is
    // answered with a tool result the agent can read.
    if (!args) throw JSONRPCError(-32602, "cancel_run requires arguments");
    auto given = stringMember(args, "requestId");
    auto id = given ? canonicalRequestId(*given) : std::nullopt;
    // Both a missing and a rejected id arrive here as nullopt. Passing the original text on lets
    // the answer quote it, or show <missing> when there was none.
    if (!id) return invalidRequestId(given);

    fs::path pending = core::AgentRunRequest::fileURL(*id);
    std::error_code error;
    if (fs::exists(pending, error)) {
      // The request goes before the cancelled result is written; in the other order it could still
      // be picked up after its cancellation had been reported.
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
    // A marker for a run that already ended, or for an id nobody issued, would claim a
    // cancellation that can never land.
    if (auto envelope = ResultFileStore::parse(core::AgentRunResult::fileURL(*id).string())) {
      // An envelope that is readable but not terminal falls through to the marker without a call
      // to requestIsKnown, since the envelope itself proves the id was used.
      if (envelope->terminal) return alreadyFinished(*id, envelope->status);
    } else if (!requestIsKnown(*id)) {
      return unknownRequest(*id);
    }
    // The directory has to exist before the marker can be written into it.
    core::AgentPaths::ensureAgentRunRequestsDirectoryExists();
    fs::path marker = core::AgentPaths::agentRunRequestsDirectory() / (*id + ".cancel");
    try {
      base::writeFileAtomically(marker, "");
    } catch (const std::exception& failure) {
      // Unlike the failed result write above, this failure reaches the client: without the marker
      // no cancellation has been requested, so a success answer would be false.
      throw JSONRPCError(-32603, std::string("Failed to write cancel marker: ") + failure.what());
    }
    Logger::emit("INFO", "cancel_run: dropped cancel marker for " + *id);
    // The answer promises a request, not an outcome, because the run may reach its own end before
    // the marker takes effect.
    return ToolsCallResult::text("Cancellation requested for " + *id +
                                 ". A queued run is cancelled immediately; an executing run is aborted at the next "
                                 "step boundary. Poll get_result until it reports status \"cancelled\" (or a "
                                 "terminal result, if the run finished before the cancellation landed).");
  });
}

}  // namespace quarnel::mcp
