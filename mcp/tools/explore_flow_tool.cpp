/*
 * Turns a client's call into an exploration request on disk, starts the Quarnel app and replies at
 * once with the request id, without waiting for the exploration. Control runs one way: the
 * callable made by the factory enters exploreFlow, which reads and checks the arguments, fills an
 * AgentExploreRequest, writes it, launches the app and formats the reply. Nothing is written until
 * the arguments pass, and the file is on disk before the launch. The functions share no changing
 * state; the id in the reply is what links this call to later get_result polls.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text.hpp"
#include "core/explore_request.hpp"
#include "mcp/client_identity.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;

namespace {

// Carried by the tool as its description, so an edit changes how client agents behave. The steps x
// 15 estimate (5 steps give 75, 10 give 150) is repeated in the maxCreditSpend schema entry and in
// argumentsError; keep the three in step.
const char* const kDescription =
    "Have QUARNEL explore the live app toward natural-language goals and AUTHOR deterministic tests from what it "
    "discovers. This is how ALL concrete steps get authored: Quarnel has eyes on the device and grounds every tap on "
    "the real screen — you don't. (create_test only COMPOSES existing pieces — runTest / reuseSteps / userDefined + "
    "visualAssert probes — it cannot author taps/inputs/scrolls.) Knowing the UI from source doesn't change WHO "
    "authors; it changes how much you hand over — see the recipe below.\n"
    "\n"
    "HAND A STRUCTURED GOAL MAP — MULTIPLE GOALS IN ONE CALL. Division of labor: YOU supply the STRUCTURE (the "
    "flows, the state forks, where to reuse); the PLANNER supplies the STEPS — it decomposes each goal and grounds "
    "every tap on the live screen, handling state branches eyes-on. So pass a TERSE, structured list of bounded "
    "goals in `goal` (one per line / labeled) — NOT a step-by-step tap script. Name the forks and the reuse, let "
    "Quarnel find the taps. Canonical shape (a \"startup suite\"):\n"
    "  • Ensure signed in: log in if a login screen shows, else pass through. (The planner reuses what already "
    "exists, eyes-on — an existing Login TEST via runTest, or a Login UDI via userDefined — instead of re-authoring "
    "the keystrokes. You name the reuse intent; it picks the mechanism live.)\n"
    "  • Each tab (Home / Chats / Profile): navigate to it, assert it loaded.\n"
    "  • Invoke zabo: tap the bottom-left zabo button, assert the chat opens.\n"
    "Quarnel authors ONE test per goal in a single session and reuses earlier goals via runTest. Name exact labels "
    "you know from source as ANCHORS (\"the 'Sign In' button\") to disambiguate — but do NOT write the full tap "
    "sequence; the planner does that better from pixels. Each goal is BOUNDED (can't wander); together they cover "
    "the app. EMPTY project → the map is your whole start; EXISTING tests/UDIs (describe_project lists them) → "
    "ground in them, explore only what's new. Do NOT author a separate login/launch probe test — state handling is "
    "the planner's job, live.\n"
    "\n"
    "COST WARNING: every explored step costs roughly 10-20 credits (a planning call, the action's own vision "
    "pipeline, and an evaluation call — heavy steps like multi-wheel picker scrolls run higher). Budget accordingly: "
    "maxCreditSpend ~ expected steps x 15, so a 5-step flow needs ~75-100 and a 10-step flow ~150-250. ALWAYS set "
    "it — a wandering session aborts gracefully and keeps partial work.\n"
    "\n"
    "PROJECT BOOTSTRAP (first call to a NEW project): pass build identity alongside the goal map and explore_flow "
    "CREATES the project, builds + installs, then explores — no separate create_test \"seed\" needed. iOS: "
    "iosProjectPath + bundleIdentifier; Android: androidProjectPath + applicationId. For an EXISTING project "
    "(describe_project lists it) omit the identity. Quarnel builds first when the project's \"Build before "
    "scheduled runs\" is on (bootstrap turns it on).\n"
    "\n"
    "What happens:\n"
    "  1. A request is dispatched; Quarnel decomposes the goal map, opens the app, and authors each goal — planning "
    "an action, executing it, judging the result, step by step.\n"
    "  2. Poll get_result {\"requestId\": \"...\", \"waitSeconds\": 120}: status \"authoring\" with live activity, "
    "then terminal \"authored\" with authoredTests[] — one {testId, testName, stepCount} per goal.\n"
    "  3. INSPECT each authored test granularly with describe_project (you are NOT blind to what Quarnel authored — "
    "its tests are in the project), then run_test them and compose further. Exploration discovers once; the tests "
    "guard forever.\n"
    "\n"
    "Terminal outcomes: \"authored\" (success), \"warning\" (partial — the tests authored so far are kept), "
    "\"blocked\" (fixable: budgetExceeded / missing identity — see blocked.code), \"cancelled\" (cancel_run). "
    "Sessions queue FIFO with runs and other explorations. When the HUMAN asked for an outcome, budget GENEROUSLY — "
    "2-3x the steps-x-15 estimate, or omit maxCreditSpend: a session that finishes beats one that stops at 90% to "
    "save a few credits.\n"
    "\n"
    "PARTIAL OUTCOMES: when a session stops early (budget/warning), READ the kept partial test's steps via "
    "describe_project before deciding the next move — it often captured MOST of the flow (the completion percent is "
    "the session's own rough guess and tends to undersell). Finishing the partial via create_test (reuseSteps its "
    "steps + author the few missing ones) is far cheaper and more deterministic than re-exploring. If the remaining "
    "UI is genuinely uncharted, RESUME instead of restarting: re-issue explore_flow with resumeFromTestId set to the "
    "partial — Quarnel replays it to reach where it left off and explores only the tail, never re-walking the "
    "prefix from launch.";

// Describes the goal property in schema(). It invites several goals in one string, but the code
// here does not split them: the string goes into the request whole.
const char* const kGoalDescription =
    "A STRUCTURED MAP of one or more BOUNDED goals to discover and capture — one per line / labeled, TERSE, NOT a "
    "tap-by-tap script. You supply the structure (the flows, the state forks, where to reuse); the planner finds the "
    "taps live and grounds each on the real screen. Name the forks and the reuse intent — e.g. \"Ensure signed in: "
    "log in if a login screen shows, else pass through\" — and Quarnel reuses an existing Login test/UDI via runTest "
    "instead of re-authoring keystrokes. Use exact control labels you know from source as ANCHORS (\"the 'Sign In' "
    "button\") to disambiguate, but do NOT write the full tap sequence. Quarnel authors ONE test per goal and chains "
    "earlier goals via runTest, so a multi-goal map yields composed tests — not one monolith. Each goal ends in a "
    "state to assert (its final assertion). Canonical shape: \"Ensure signed in: log in if prompted, else pass "
    "through. / Open the Me tab and verify the Profile Completeness card appears below the hero photo.\" A single "
    "richly-specified flow is fine when that's all you need; a sprawling auth+nav+feature recipe in one goal is NOT "
    "— split it into the map above.";

// Builds the JSON Schema of the arguments. It informs clients only; argumentsError and
// exploreRequest read the values for themselves, so a property added here has no effect until
// exploreRequest also copies it into the request.
json schema() {
  auto text = [](const char* description) { return json{{"type", "string"}, {"description", description}}; };
  json properties = {
      {"projectName",
       text("Exact existing Quarnel project name (see describe_project). Exploration does not create projects — "
            "create_test does.")},
      {"goal", text(kGoalDescription)},
      {"testName", text("Optional name for the authored test. Omit to use the name Quarnel derives from the goal.")},
      {"targetPlatform",
       {{"type", "string"},
        {"enum", {"iOS", "android"}},
        {"description", "Optional. Omit to use the project's currently selected platform."}}},
      {"maxCreditSpend",
       {{"type", "number"},
        {"minimum", 1},
        {"description",
         "STRONGLY RECOMMENDED. Abort the session (keeping partial work) once credit spend exceeds this. Expect "
         "~10-20 credits per explored step (budget ~ steps x 15) — but when the user asked for an OUTCOME, budget "
         "generously (2-3x) or omit: finishing beats guarding credits."}}},
      {"resumeFromTestId",
       text("RESUME/EXTEND: an existing test (UUID from describe_project) to run as a PROVEN PREFIX before exploring. "
            "Quarnel seeds runTest(<this>) as the first step, executes it to reach the state it produces, and "
            "explores only the NEW tail from there — instead of re-discovering the prefix. Use this to extend a flow "
            "you already authored/explored (e.g. resume past the blocker after a partial), or to start a feature "
            "exploration from a state-aware prerequisite (a 'Login' that self-adjusts to logged-in/out). Use this OR "
            "resumeFromTestName.")},
      {"resumeFromTestName",
       text("Display name of the prefix test to run before exploring (see resumeFromTestId). Use this OR "
            "resumeFromTestId; id wins if both are set.")},
      {"iosProjectPath",
       text("BOOTSTRAP a NEW iOS project in one call: absolute path to the iOS project root (folder containing the "
            ".xcodeproj). Pass with bundleIdentifier when projectName doesn't exist yet — explore_flow creates the "
            "project, builds + installs, then explores. Omit when the project already exists (describe_project lists "
            "it). No separate create_test needed.")},
      {"bundleIdentifier",
       text("iOS bundle id (reverse-DNS, e.g. com.example.app) for bootstrapping a new project. Required with "
            "iosProjectPath.")},
      {"androidProjectPath",
       text("BOOTSTRAP a NEW Android project: absolute path to the Android project root. Pass with applicationId "
            "when projectName doesn't exist yet.")},
      {"applicationId",
       text("Android applicationId (e.g. com.example.app) for bootstrapping a new project. Required with "
            "androidProjectPath.")},
  };
  // nlohmann::json makes a brace list an object only if each element is a two-item array that
  // starts with a string. The outer list qualifies, while {"projectName", "goal"} holds bare
  // strings and so becomes the array that "required" needs.
  return {{"type", "object"}, {"required", {"projectName", "goal"}}, {"additionalProperties", false}, {"properties", properties}};
}

// Reports bad arguments as a tool result flagged as an error instead of throwing, so the calling
// agent can read the explanation and correct its next call. The first line is fixed, which lets a
// client match on it.
ToolsCallResult invalid(const std::string& explanation) {
  return ToolsCallResult::text("error:invalid_arguments\n\n" + explanation, true);
}

// The value as a floating-point text the way the agent-facing messages print it: the fewest
// digits that read back as the same number (0.9999999999999999 is not 1), 0 as "0.0", 0.5 as
// "0.5", in decimals from 0.0001 up to 2^53 and with an exponent ("1e-05") beyond.
std::string floatingText(double value) {
  // to_chars writes no terminating zero, so the string below is built from the pointer range. The
  // longest fixed form takes about two dozen characters, because very small and very large values
  // use the exponent form.
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Zero is excluded explicitly: its magnitude is below 1e-4, and it would otherwise print as
  // 0e+00. Both bounds themselves stay in decimals, so 0.0001 is fixed while 0.00001 becomes
  // 1e-05.
  const bool exponent = value != 0 && (magnitude < 1e-4 || magnitude > 0x1p53);
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed)
                 .ptr;
  std::string text(buffer, end);
  // Whole numbers leave the fixed form without a point, so -3 becomes -3.0. The exponent form is
  // left alone, since 1e-05.0 would not be a number.
  if (!exponent && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Ten characters as a reader counts them, not ten bytes or code points: an accented letter
// or a skin-toned emoji is one.
bool goalTooShort(const std::string& goal) { return base::graphemeCountUpTo(trimmed(goal), 10) < 10; }

// The refusal of arguments without a project, a usable goal or a sane budget, if they lack one.
std::optional<ToolsCallResult> argumentsError(const std::optional<std::string>& projectName,
                                              const std::optional<std::string>& goal, std::optional<double> budget) {
  // The first failed check is the answer, so a call lacking both project and goal hears about the
  // project. Absent and empty names are refused alike; whether the project exists is not looked up
  // here.
  if (!projectName || projectName->empty())
    return invalid(
        "'projectName' is required and must be an EXISTING Quarnel project (exploration does not create projects "
        "— use create_test first).");
  // Absence is tested first because goalTooShort needs a value. Surrounding blanks do not count: "
  // Open tabs  " has 9 characters and is refused, "Open a tab" has 10 and passes.
  if (!goal || goalTooShort(*goal))
    return invalid(
        "'goal' is required — a specific natural-language description of the flow to discover, including the end "
        "state to assert.");
  // No budget means no cap and passes; exactly 1 passes too. Printing the value in full matters
  // just below the limit, where a rounded 0.9999999999999999 would tell the client that 1 was
  // refused.
  if (budget && *budget < 1)
    return invalid("maxCreditSpend must be at least 1 (you sent " + floatingText(*budget) +
                   "). Expect ~10-20 credits per explored step (budget ~ steps x 15); omit the field only if you "
                   "accept uncapped spend.");
  return std::nullopt;
}

// Copies the arguments into the request without judging them again, so it must run after
// argumentsError has accepted the project, goal and budget.
core::AgentExploreRequest exploreRequest(const json* args, const std::string& projectName, const std::string& goal,
                                         std::optional<double> budget, const ToolEnvironment& environment) {
  // Treats an empty string as an omitted key, so a client that fills unused resume or bootstrap
  // properties with "" does not ask for a resume or a new project by accident.
  auto nonEmpty = [&](const char* key) -> std::optional<std::string> {
    auto value = stringMember(args, key);
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  core::AgentExploreRequest request;
  request.requestId = newRequestId();
  request.projectName = projectName;
  request.goal = goal;
  request.testName = stringMember(args, "testName");
  request.targetPlatform = stringMember(args, "targetPlatform");
  request.maxCreditSpend = budget;
  request.clientName = ClientIdentity::name();
  // Both resume keys are passed on when both are given. The schema says that the id wins, and that
  // choice is left to the reader of the request.
  request.resumeFromTestId = nonEmpty("resumeFromTestId");
  request.resumeFromTestName = nonEmpty("resumeFromTestName");
  request.iosProjectPath = nonEmpty("iosProjectPath");
  request.bundleIdentifier = nonEmpty("bundleIdentifier");
  request.androidProjectPath = nonEmpty("androidProjectPath");
  request.applicationId = nonEmpty("applicationId");
  request.createdAt = environment.clock.now();
  return request;
}

// Stores the request and returns its path for the log and the reply. The path is derived from the
// id separately from write(), so the two must agree on the location.
std::filesystem::path writeRequest(const core::AgentExploreRequest& request) {
  auto file = core::AgentExploreRequest::fileURL(request.requestId);
  try {
    request.write();
  } catch (const std::exception& error) {
    // -32603 is JSON-RPC's internal error, as the arguments themselves were acceptable. The throw
    // also ends the call before the launch, so the app is not started for a request that was not
    // stored.
    throw JSONRPCError(-32603, std::string("Failed to write explore request: ") + error.what());
  }
  Logger::emit("INFO", "Wrote explore request: " + file.string());
  return file;
}

// Builds the reply for a stored request. It is not flagged as an error even when the launch
// failed, because the file exists by then; the failure shows as kLaunchFailedMarker on the app
// line.
ToolsCallResult dispatched(const core::AgentExploreRequest& request, const std::filesystem::path& file,
                           const LaunchOutcome& launch) {
  std::string budgetText = "UNCAPPED — consider setting maxCreditSpend";
  if (request.maxCreditSpend) {
    char buffer[64];
    // Rounded for display only: a budget of 99.6 reads "100 credits" while the request keeps 99.6.
    // snprintf cuts a huge number to the buffer size instead of writing past it.
    std::snprintf(buffer, sizeof buffer, "%.0f credits", *request.maxCreditSpend);
    budgetText = buffer;
  }
  std::string text = "Exploration dispatched to Quarnel.\n\n  requestId:   " + request.requestId;
  text += "\n  Project:     " + request.projectName;
  text += "\n  Goal:        " + request.goal;
  text += "\n  Budget:      " + budgetText;
  text += "\n  File:        " + file.string();
  text += "\n  Quarnel.app: " + launch.appText + (launch.started ? "" : kLaunchFailedMarker);
  text += "\n\nNext: call get_result {\"requestId\":\"" + request.requestId +
          "\",\"waitSeconds\":120} and repeat until terminal. Exploration takes minutes (status \"authoring\" "
          "carries live activity). On \"authored\", run_test the authoredTest.testName to confirm it's a "
          "deterministic regression guard. For the next flow, decide charted vs uncharted: study the exhaust "
          "(describe_project: world map + authored steps) and author charted neighbors yourself via create_test + "
          "reuseSteps; keep exploring where the map is blank.";
  return ToolsCallResult::text(text);
}

// Failures leave by two routes: a missing arguments object or a failed write throws a JSON-RPC
// error, while values that fail the checks come back as a tool result.
ToolsCallResult exploreFlow(const ToolEnvironment& environment, const json* arguments) {
  const json* args = argumentsObject(arguments);
  if (!args) throw JSONRPCError(-32602, "explore_flow requires arguments");
  auto projectName = stringMember(args, "projectName");
  auto goal = stringMember(args, "goal");
  auto budget = numberMember(args, "maxCreditSpend");
  // Past this line projectName and goal are known to hold values, which the dereferences in the
  // next statement rely on.
  if (auto error = argumentsError(projectName, goal, budget)) return *error;
  auto request = exploreRequest(args, *projectName, *goal, budget, environment);
  auto file = writeRequest(request);
  // Comes after the write so that the app can find the file whether it has just started or was
  // already running. The outcome is reported in the reply.
  auto launch = launchApplication(environment.launcher, true);
  return dispatched(request, file, launch);
}

}  // namespace

std::shared_ptr<const MCPTool> makeExploreFlowTool(const ToolEnvironment& environment) {
  // The environment is captured by copy because the tool keeps this callable and runs it after the
  // factory has returned, when the reference parameter may no longer be valid.
  return std::make_shared<BasicTool>("explore_flow", kDescription, schema, [environment](const json* arguments) {
    return exploreFlow(environment, arguments);
  });
}

}  // namespace quarnel::mcp
