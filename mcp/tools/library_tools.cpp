// extract_udi, delete_udi and reset_world_map: the tools that drop a library request into the
// run-request folder and start the application.
#include "core/library_request.hpp"
#include "mcp/client_identity.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;

namespace {

// Returns a refusal as an ordinary tool result, with the second argument set to true, instead of
// throwing. The handlers call it before newRequest, so refused arguments leave no request file and
// start nothing.
ToolsCallResult invalid(const std::string& explanation) {
  return ToolsCallResult::text("error:invalid_arguments\n\n" + explanation, true);
}

// Fills in what the three actions share: a fresh id, the action's raw text, the client's name and
// the creation time from the environment's clock. The fields that name the target are left alone.
// The handler must set them before calling write, because the request is not saved again after
// that.
core::AgentLibraryRequest newRequest(const ToolEnvironment& environment, core::AgentLibraryAction action) {
  core::AgentLibraryRequest request;
  request.requestId = newRequestId();
  request.action = std::string(core::rawValue(action));
  request.clientName = ClientIdentity::name();
  request.createdAt = environment.clock.now();
  return request;
}

// Saves the request and returns the path derived from its id, which the handlers put in the log. A
// failure is rethrown as JSON-RPC internal error -32603, which ends the handler before it launches
// the application or tells the client that anything was dispatched.
std::string write(const core::AgentLibraryRequest& request) {
  auto file = core::AgentLibraryRequest::fileURL(request.requestId);
  try {
    request.write();
  } catch (const std::exception& error) {
    throw JSONRPCError(-32603, std::string("Failed to write library request: ") + error.what());
  }
  return file.string();
}

// Gives the client its follow-up call with the id filled in: for an id of abc it ends in
// {"requestId":"abc","waitSeconds":60}. The id is pasted in unescaped, so it must hold no quotes
// or backslashes.
std::string nextCall(const std::string& requestId) {
  return "Next: call get_result {\"requestId\":\"" + requestId + "\",\"waitSeconds\":60}";
}

// Text for the calling agent. It describes work that this code only requests: the step range and
// the overwrite flag travel in the request file, so a change in how extraction behaves needs this
// wording changed as well.
const char* const kExtractDescription =
    "Extract a contiguous range of steps from an EXISTING test into a named, reusable building block (a "
    "user-defined interaction, \"UDI\"). Embed it in future tests with create_test's "
    "{\"type\":\"userDefined\",\"udiName\":\"...\"} — the embedded steps keep their learned on-screen positions, so "
    "composed tests start pre-validated instead of cold.\n\n"
    "UDI vs test — know which you're making: a UDI is a LOW-LEVEL, self-contained interaction ingredient — a short "
    "run of steps that performs one generic sub-task the same way it would in a DIFFERENT app or project, and "
    "verifies nothing on its own. It's embedded INLINE, so a test of three UDIs is ONE test, ONE run. A whole "
    "standalone flow that RUNS AND VERIFIES something is NOT a UDI — reuse that via runTest (its own run record "
    "each). Rule of thumb: a MEANS (operate a control, enter a value, get past a prompt) → UDI; an end-to-end flow "
    "that asserts a feature works → runTest. Illustrative ingredients (not exhaustive, not tied to any app): filling "
    "a shipping-address block and continuing; getting past a consent / cookie prompt. describe_project lists each "
    "test's steps (0-based) to pick the range, and the existing UDI catalog under userDefinedInteractions — check it "
    "first to avoid duplicates.\n\n"
    "Steps containing '$param' placeholders become UDI parameters automatically. Returns a requestId; poll "
    "get_result until terminal — \"extracted\" carries the udi {name, stepCount, parameterNames}.\n\n"
    "REFRESHING a stale UDI (the app's flow changed — e.g. login switched from email to SMS): pass overwrite:true to "
    "replace the existing UDI of the same name IN PLACE. The template id is preserved; FUTURE embeds use the new "
    "steps, but tests that already embed it keep their copy — re-upsert those tests via create_test to refresh "
    "them. To retire a UDI entirely, use delete_udi.";

const char* const kDeleteDescription =
    "Delete a user-defined interaction (UDI) from the user's library by name. Use it to retire stale building "
    "blocks — a flow the app no longer has, or a UDI for an abandoned project (check each entry's sourceProjectName "
    "in describe_project's userDefinedInteractions).\n\n"
    "Tests that already EMBED the UDI keep their embedded copy and keep running — deletion only removes the "
    "template from the library, so future create_test calls can no longer reference it by name. To REFRESH a stale "
    "UDI instead of retiring it, use extract_udi with overwrite:true.\n\n"
    "Returns a requestId; poll get_result until terminal \"deleted\".";

// A finished reset reports the same terminal word as a finished deletion, so a client with both in
// flight has to tell them apart by requestId.
const char* const kResetDescription =
    "Reset the WORLD MAP for a project's app — the charted screens, actions, and navigation edges describe_project "
    "shows under `worldMap`. Use it when the app's UI changed enough that the old chart misleads more than it "
    "helps, or to baseline a fresh exploration and watch it chart from zero.\n\n"
    "Only exploration sessions (explore_flow / Quarnel Create) rebuild the map — deterministic runs never chart. "
    "Tests, UDIs, and learned step positions are NOT touched; this erases exploration knowledge only.\n\n"
    "Returns a requestId; poll get_result until terminal \"deleted\".";

}  // namespace

// Turns the arguments into one extractUdi request. The handler checks them, writes the file,
// starts the application and answers at once with a requestId, so a successful answer means that
// the request was stored, not that the building block exists.
std::shared_ptr<const MCPTool> makeExtractUdiTool(const ToolEnvironment& environment) {
  auto schema = [] {
    json properties = {
        {"projectName", {{"type", "string"}, {"description", "Exact Quarnel project name containing the source test."}}},
        {"testName", {{"type", "string"}, {"description", "Exact name of the source test (see describe_project)."}}},
        {"fromStep",
         {{"type", "integer"},
          {"minimum", 0},
          {"description", "0-based index of the FIRST step to extract, matching describe_project's step order."}}},
        {"toStep",
         {{"type", "integer"},
          {"minimum", 0},
          {"description", "0-based index of the LAST step to extract (inclusive)."}}},
        {"udiName",
         {{"type", "string"},
          {"description",
           "Name for the building block — a short noun phrase for the sub-task it performs, e.g. \"Fill shipping "
           "address\" or \"Dismiss consent prompt\". Collides with an existing UDI unless overwrite is true."}}},
        {"overwrite",
         {{"type", "boolean"},
          {"default", false},
          {"description",
           "Replace an existing UDI of this name IN PLACE (template id preserved). Use to refresh a stale UDI after "
           "the app's flow changed. Existing tests keep their embedded copy — re-upsert them to pick up the new "
           "steps."}}},
    };
    // The required list omits overwrite; the handler treats a missing value like false, which
    // matches the default given above.
    return json{{"type", "object"},
                {"required", {"projectName", "testName", "fromStep", "toStep", "udiName"}},
                {"additionalProperties", false},
                {"properties", properties}};
  };
  return std::make_shared<BasicTool>("extract_udi", kExtractDescription, schema, [environment](const json* arguments) {
    const json* args = argumentsObject(arguments);
    auto projectName = stringMember(args, "projectName");
    auto testName = stringMember(args, "testName");
    auto fromStep = intMember(args, "fromStep");
    auto toStep = intMember(args, "toStep");
    auto udiName = stringMember(args, "udiName");
    // Trimmed before the emptiness test, so a name made of blanks is refused like a missing one,
    // and the trimmed form is what gets stored and quoted back. Project and test names are passed
    // on exactly as sent.
    std::string name = udiName ? trimmed(*udiName) : "";
    // The step tests ask whether a number was given, not whether it is non-zero, so a fromStep of
    // 0 passes.
    if (!projectName || projectName->empty() || !testName || testName->empty() || !fromStep || !toStep ||
        name.empty())
      return invalid("extract_udi requires projectName, testName, fromStep, toStep, and udiName.");
    // Both ends are included: 2 to 4 takes three steps, 2 to 2 takes one, and 4 to 2 is refused.
    // The source test is not read here, so its length is not compared with toStep.
    if (*fromStep < 0 || *toStep < *fromStep)
      return invalid(
          "Step range must satisfy 0 <= fromStep <= toStep (0-based, inclusive — see describe_project for the "
          "source test's steps).");
    auto request = newRequest(environment, core::AgentLibraryAction::extractUdi);
    request.projectName = *projectName;
    request.testName = *testName;
    request.fromStep = *fromStep;
    request.toStep = *toStep;
    request.udiName = name;
    // Comparing the optional with true sets the field only for an explicit true; absent and false
    // both leave it as constructed.
    if (boolMember(args, "overwrite") == true) request.overwrite = true;
    // Written before the launch, so an application that is just starting up finds the request
    // already in place.
    auto file = write(request);
    Logger::emit("INFO", "Wrote library request: " + file);
    // The launch result is not used, so the answer below reads the same whatever it was. The
    // request is on disk by now and nothing here removes it.
    launchApplication(environment.launcher, false);
    std::string text = "Extraction dispatched to Quarnel.\n\n";
    text += "  requestId:  " + request.requestId + "\n";
    text += "  Source:     '" + *testName + "' steps " + std::to_string(*fromStep) + "-" + std::to_string(*toStep) +
            " in '" + *projectName + "'\n";
    text += "  UDI name:   " + name + "\n\n";
    text += nextCall(request.requestId) +
            " — terminal \"extracted\" carries the udi payload; then embed it via create_test "
            "{\"type\":\"userDefined\",\"udiName\":\"" + name + "\"}.";
    return ToolsCallResult::text(text);
  });
}

// Sends the building block's name and no project, so the name by itself has to identify what is
// removed. The order is the same as for an extraction: check, write, launch, answer.
std::shared_ptr<const MCPTool> makeDeleteUdiTool(const ToolEnvironment& environment) {
  auto schema = [] {
    return json{{"type", "object"},
                {"required", {"udiName"}},
                {"additionalProperties", false},
                {"properties",
                 {{"udiName",
                   {{"type", "string"},
                    {"description", "Exact name of the UDI to delete (see describe_project's userDefinedInteractions)."}}}}}};
  };
  return std::make_shared<BasicTool>("delete_udi", kDeleteDescription, schema, [environment](const json* arguments) {
    auto udiName = stringMember(argumentsObject(arguments), "udiName");
    std::string name = udiName ? trimmed(*udiName) : "";
    // Checked after trimming, so an argument of only spaces cannot dispatch a deletion that names
    // nothing.
    if (name.empty()) return invalid("delete_udi requires udiName.");
    auto request = newRequest(environment, core::AgentLibraryAction::deleteUdi);
    request.udiName = name;
    auto file = write(request);
    Logger::emit("INFO", "Wrote library request (deleteUdi): " + file);
    launchApplication(environment.launcher, false);
    std::string text = "Deletion dispatched to Quarnel.\n\n";
    text += "  requestId:  " + request.requestId + "\n";
    text += "  UDI name:   " + name + "\n\n";
    text += nextCall(request.requestId) +
            " — terminal \"deleted\" confirms removal. Tests already embedding this UDI keep their copy and keep "
            "running.";
    return ToolsCallResult::text(text);
  });
}

// Names a project and sets no test, step or building block fields. As with the other two tools,
// the answer comes back before the work is confirmed, and the client learns the result through
// get_result.
std::shared_ptr<const MCPTool> makeResetWorldMapTool(const ToolEnvironment& environment) {
  auto schema = [] {
    return json{{"type", "object"},
                {"required", {"projectName"}},
                {"additionalProperties", false},
                {"properties",
                 {{"projectName",
                   {{"type", "string"},
                    {"description", "Exact Quarnel project name whose app's world map to reset (see describe_project)."}}}}}};
  };
  return std::make_shared<BasicTool>("reset_world_map", kResetDescription, schema, [environment](const json* arguments) {
    auto projectName = stringMember(argumentsObject(arguments), "projectName");
    // Unlike in extract_udi, the project name is trimmed here: " Shop " is sent as "Shop", and the
    // answer shows that same form.
    std::string project = projectName ? trimmed(*projectName) : "";
    if (project.empty()) return invalid("reset_world_map requires projectName.");
    auto request = newRequest(environment, core::AgentLibraryAction::resetWorldMap);
    request.projectName = project;
    auto file = write(request);
    Logger::emit("INFO", "Wrote library request (resetWorldMap): " + file);
    launchApplication(environment.launcher, false);
    std::string text = "World-map reset dispatched to Quarnel.\n\n";
    text += "  requestId:  " + request.requestId + "\n";
    text += "  Project:    " + project + "\n\n";
    text += nextCall(request.requestId) +
            " — terminal \"deleted\" confirms the reset. The map rebuilds from the next exploration session.";
    return ToolsCallResult::text(text);
  });
}

}  // namespace quarnel::mcp
