/*
 * Turns a client's call into a stored run request and starts the application to pick it up, then
 * answers without waiting for the run. The arguments are read into a selection, which must pass
 * selectionError before applySelection may use it; applyOptions then adds the optional settings,
 * and only the completed request is written. Refused values come back as a tool result, while
 * missing arguments and a failed write are thrown as protocol errors.
 */
#include "core/run_request.hpp"
#include "mcp/client_identity.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;

namespace {

const char* const kDescription =
    "Run EXISTING Quarnel test(s) and get a requestId to track the run.\n"
    "\n"
    "Use this to (re)run tests that already exist in a Quarnel project — e.g. after you changed app code to fix a "
    "failure get_result reported. To author a NEW test, use create_test instead. If you are unsure of the exact "
    "project, test, or suite names, call describe_project first — do not guess.\n"
    "\n"
    "Target exactly ONE of:\n"
    "  • testNames — run specific test(s) by exact name (case-sensitive)\n"
    "  • suiteName — run every test in a suite\n"
    "  • runAll: true — run all tests in the project (full regression; slow)\n"
    "\n"
    "What happens:\n"
    "  1. A run-request file is written to Quarnel's AgentRunRequests folder and Quarnel.app is launched if not "
    "already running.\n"
    "  2. Quarnel picks it up and handles build → install → run end to end when the project is build-configured "
    "(describe_project reports iosBuildConfigured / androidBuildConfigured) — do NOT run xcodebuild/gradle yourself "
    "first, just dispatch. buildFirst omitted = the project's \"Build before scheduled runs\" setting decides; "
    "buildFirst:true forces a rebuild; buildFirst:false runs the binary already on the device (preinstalled/system "
    "apps, or a build you installed for your own debugging that this run must reuse).\n"
    "  3. This tool returns IMMEDIATELY with a requestId — the run continues inside Quarnel. Follow it with "
    "get_result {\"requestId\": \"...\", \"waitSeconds\": 120} until the status is terminal. Concurrent requests "
    "queue FIFO (get_result shows the queue position); cancel a stale queued request with cancel_run. Before "
    "dispatching, get_status shows whether Quarnel is idle or who holds the run gate.\n"
    "\n"
    "params substitutes runtime values into $placeholders declared by parameterized tests (e.g. {\"username\": "
    "\"qa@example.com\"} fills $username).";

// Only projectName is listed as required, so the schema's structure does not express that exactly
// one of testNames, suiteName and runAll is needed; selectionError enforces that. buildFirst has
// no default here because leaving it out has a meaning of its own, the project's setting.
json schema() {
  json properties = {
      {"projectName", {{"type", "string"}, {"description", "Exact Quarnel project name. Required."}}},
      {"testNames",
       {{"type", "array"},
        {"items", {{"type", "string"}}},
        {"minItems", 1},
        {"description", "Run these specific tests by exact name. Mutually exclusive with suiteName and runAll."}}},
      {"suiteName",
       {{"type", "string"},
        {"description", "Run every test in this suite. Mutually exclusive with testNames and runAll."}}},
      {"runAll",
       {{"type", "boolean"},
        {"default", false},
        {"description", "true = run all tests in the project. Mutually exclusive with testNames and suiteName."}}},
      {"params",
       {{"type", "object"},
        {"additionalProperties", {{"type", "string"}}},
        {"description",
         "Optional runtime values for $param placeholders in parameterized tests. Keys are parameter names without "
         "the $."}}},
      {"buildFirst",
       {{"type", "boolean"},
        {"description",
         "Optional. Omit to use the project's 'Build before scheduled runs' setting — the default; Quarnel builds + "
         "installs as part of the trigger, don't build out-of-band first. true = force a rebuild. false = run "
         "against the binary already on the device — ONLY for preinstalled/system apps or a binary you already "
         "installed for your own debugging that this run must reuse (on iOS pass simulatorUDID with it, see that "
         "field)."}}},
      {"simulatorUDID",
       {{"type", "string"},
        {"pattern", "^[A-Fa-f0-9]{8}(-[A-Fa-f0-9]{4}){3}-[A-Fa-f0-9]{12}$"},
        {"description",
         "iOS only: UDID of the simulator to run on. PASS THIS whenever you use buildFirst:false after installing "
         "the app yourself — several simulators often share a name ('iPhone 17'), so the UDID is the only "
         "unambiguous identity (yours is in `xcrun simctl list devices booted`, or the -destination you built "
         "with). Without it Quarnel binds the simulator that actually has the app installed, and reports "
         "blocked(appNotInstalled) when none does."}}},
      {"targetPlatform",
       {{"type", "string"},
        {"enum", {"iOS", "android"}},
        {"description", "Optional. Omit to use the project's currently selected platform."}}},
  };
  return {{"type", "object"}, {"required", {"projectName"}}, {"additionalProperties", false}, {"properties", properties}};
}

ToolsCallResult invalid(const std::string& explanation) {
  return ToolsCallResult::text("error:invalid_arguments\n\n" + explanation, true);
}

// The test names as sent; nothing unless they are a list of strings only.
std::optional<std::vector<std::string>> testNamesOf(const json* args) {
  return stringsMember(args, "testNames");
}

// The parameter values as sent; nothing unless they are an object of strings only.
std::optional<std::map<std::string, std::string>> paramsOf(const json* args) {
  return stringMapMember(args, "params");
}

// What to run: exactly one of the test names, the suite or all tests.
struct RunSelection {
  std::optional<std::vector<std::string>> testNames;
  std::optional<std::string> suiteName;
  bool runAll = false;
};

// The refusal of a selection that is not exactly one well-formed target, if it is not.
std::optional<ToolsCallResult> selectionError(const RunSelection& selection) {
  // An empty list or an empty string still counts as sent and gets its own message further down,
  // while runAll:false counts as not sent.
  std::vector<std::string> sent;
  if (selection.testNames) sent.push_back("testNames");
  if (selection.suiteName) sent.push_back("suiteName");
  if (selection.runAll) sent.push_back("runAll");
  if (sent.size() != 1) {
    std::string list;
    // Echoes the conflict back to the client: testNames together with runAll gives "You sent:
    // testNames, runAll.", and no target at all gives "none".
    for (const auto& name : sent) list += (list.empty() ? "" : ", ") + name;
    return invalid("Specify exactly one of testNames, suiteName, runAll:true. You sent: " +
                   (list.empty() ? std::string("none") : list) + ".");
  }
  if (selection.testNames) {
    bool anyEmpty = selection.testNames->empty();
    // One empty name spoils the whole list: "A" and "" sent together are refused, rather than
    // running A alone. An empty list is already caught by the starting value.
    for (const auto& name : *selection.testNames) anyEmpty = anyEmpty || name.empty();
    if (anyEmpty) return invalid("testNames must contain at least one non-empty test name.");
  }
  if (selection.suiteName && selection.suiteName->empty()) return invalid("suiteName must be non-empty.");
  return std::nullopt;
}

// Sets the request's target; returns how the answer names it.
std::string applySelection(core::AgentRunRequest& request, const RunSelection& selection) {
  if (selection.testNames) {
    const auto& names = *selection.testNames;
    request.target = core::AgentRunRequest::Target::testsByName(names);
    std::string text = "tests: ";
    // The separator brings the opening quote with it, so the names A and B become tests: 'A', 'B'.
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", '" : "'") + names[i] + "'";
    return text;
  }
  if (selection.suiteName) {
    request.target = core::AgentRunRequest::Target::suiteByName(*selection.suiteName);
    return "suite: '" + *selection.suiteName + "'";
  }
  // Reached whenever neither other target is set, without testing runAll again. An empty selection
  // that skipped selectionError would therefore run everything.
  request.target = core::AgentRunRequest::Target::allSuites();
  return "all tests";
}

// The request's fields other than its project and target.
void applyOptions(core::AgentRunRequest& request, const json* args, const ToolEnvironment& environment) {
  if (auto params = paramsOf(args)) request.params = std::move(*params);
  // Kept as an optional: absent leaves the choice to the project's setting, which differs from
  // false, so it must not be collapsed with value_or as runAll is.
  request.buildFirst = boolMember(args, "buildFirst");
  request.targetPlatform = stringMember(args, "targetPlatform");
  request.clientName = ClientIdentity::name();
  request.createdAt = environment.clock.now();
  // Stored without surrounding blanks; when the argument is absent the field stays as constructed.
  if (auto udid = stringMember(args, "simulatorUDID")) request.simulatorUDID = trimmed(*udid);
}

// Saves the request once, so the id and all other fields must be in place before the call. The log
// line is reached only after a successful save; an exception becomes JSON-RPC internal error
// -32603 and keeps runTest from going on to the launch.
std::filesystem::path writeRequest(const core::AgentRunRequest& request) {
  auto file = core::AgentRunRequest::fileURL(request.requestId);
  try {
    request.write();
  } catch (const std::exception& error) {
    throw JSONRPCError(-32603, std::string("Failed to write run request: ") + error.what());
  }
  Logger::emit("INFO", "Wrote run request: " + file.string());
  return file;
}

ToolsCallResult dispatched(const core::AgentRunRequest& request, const std::string& targetText,
                           const std::filesystem::path& file, const LaunchOutcome& launch) {
  // Asks first whether a value exists and only then what it is, so the three texts stand for
  // absent, true and false. Reading the value first would dereference an empty optional.
  std::string buildText = !request.buildFirst ? "project setting"
                          : *request.buildFirst ? "true"
                                                : "false (runs the binary already on the device)";
  std::string text = "Run request dispatched to Quarnel.\n\n";
  text += "  requestId:   " + request.requestId + "\n";
  text += "  Project:     " + request.projectName + "\n";
  text += "  Target:      " + targetText + "\n";
  text += "  buildFirst:  " + buildText + "\n";
  text += "  File:        " + file.string() + "\n";
  // A failed launch adds a marker here and does not turn the answer into an error, because the
  // request file is already written and its id is still the one to follow.
  text += "  Quarnel.app: " + launch.appText + (launch.started ? "" : kLaunchFailedMarker) + "\n\n";
  text += "Next: call get_result {\"requestId\":\"" + request.requestId +
          "\",\"waitSeconds\":120} and repeat until the status is terminal.";
  return ToolsCallResult::text(text);
}

ToolsCallResult runTest(const ToolEnvironment& environment, const json* arguments) {
  const json* args = argumentsObject(arguments);
  // -32602 is the JSON-RPC code for invalid params. It is used when there is no arguments object
  // to read; a wrong value inside one gets a readable refusal instead.
  if (!args) throw JSONRPCError(-32602, "run_test requires arguments");
  auto projectName = stringMember(args, "projectName");
  if (!projectName || projectName->empty())
    return invalid(
        "'projectName' is required and must be non-empty. Use the exact project name as it appears in Quarnel's "
        "project list.");
  // An absent runAll and runAll:false become the same here, so a client may send the default along
  // with testNames without being told that it picked two targets.
  RunSelection selection{testNamesOf(args), stringMember(args, "suiteName"), boolMember(args, "runAll").value_or(false)};
  // Has to stay ahead of everything below: the later steps rely on a single valid target and end
  // in a written file and a launch.
  if (auto error = selectionError(selection)) return *error;

  core::AgentRunRequest request;
  request.requestId = newRequestId();
  request.projectName = *projectName;
  std::string targetText = applySelection(request, selection);
  applyOptions(request, args, environment);
  auto file = writeRequest(request);
  // Passes true where the library tools pass false, and keeps the outcome so that the answer can
  // show it to the client.
  auto launch = launchApplication(environment.launcher, true);
  return dispatched(request, targetText, file, launch);
}

}  // namespace

std::shared_ptr<const MCPTool> makeRunTestTool(const ToolEnvironment& environment) {
  // The environment is captured by copy because the handler is called after this factory has
  // returned.
  return std::make_shared<BasicTool>("run_test", kDescription, schema, [environment](const json* arguments) {
    return runTest(environment, arguments);
  });
}

}  // namespace quarnel::mcp
