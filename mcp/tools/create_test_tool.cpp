/*
 * Turns the JSON arguments of a create_test call into a test record, checks it, writes it to a
 * file and tries to start Quarnel.app. The handler in makeCreateTestTool drives this in a fixed
 * order: buildSchema fills the record, calling buildInteraction for each step, then the validator
 * runs, and the file is written only if it finds no errors. Problems the caller can correct return
 * as an error result rendered by renderIssues, while other failures while building or writing
 * become JSON-RPC errors. The reply carries the requestId that buildSchema put in the record,
 * which is what the caller polls get_result with.
 */
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/json_text.hpp"
#include "core/agent_test_schema.hpp"
#include "core/input_schema.hpp"
#include "core/step_vocabulary.hpp"
#include "core/test_validator.hpp"
#include "mcp/client_identity.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;
using core::AgentTestSchema;
using core::ValidationIssue;

namespace {

// This text names arguments that buildSchema and buildInteraction read, and promises the issue
// list that renderIssues produces, so a renamed argument or a changed failure format has to be
// changed here too.
const char* const kDescription =
    "COMPOSE a Quarnel test from existing pieces and dispatch it. create_test does NOT author concrete steps "
    "(tap/input/scroll/drag) — those come from explore_flow, which has eyes on the device and grounds each step on "
    "the real screen. Here you assemble: runTest (run an existing test inline), userDefined (embed a UDI), "
    "reuseSteps (clone a proven step range), visualAssert (a probe / checkpoint), plus waits and builtIn glue. Call "
    "describe_project first — it's the brief of what exists to compose.\n"
    "\n"
    "THE STATE ROUTER (reuse states, not steps): launch ≠ a clean state (apps persist sessions; Quarnel does not "
    "wipe). So reaching a screen means reaching a STATE from wherever launch left you. Gate a prerequisite on a "
    "visualAssert probe: visualAssert \"do you see the signed-in home?\" with a `children` recovery branch "
    "[{previousStepCondition:'previousFailed', type:'runTest', referencedTestName:'<sign-in flow>'}]. Already in the "
    "state → probe passes, branch skipped; not in it → branch runs the flow. Compose these at the top level into a "
    "router that reaches the target screen; feature tests then runTest(router) → assert the feature.\n"
    "\n"
    "Build/run: Quarnel handles build → install → run as part of the trigger when the project is build-configured "
    "(describe_project: iosBuildConfigured / androidBuildConfigured) — do NOT build out-of-band first. "
    "buildFirst=false ONLY for preinstalled/system apps (pass the real bundle id, omit the project path) or a binary "
    "you already installed for your own debugging; on iOS pair it with simulatorUDID. autoRun=true to run after "
    "import, false to just create. For a multi-test suite: create all with autoRun=false, then run_test them one at "
    "a time in dependency order (one device — runs queue, never parallelize).\n"
    "\n"
    "Returns a requestId → call get_result {\"requestId\":\"...\",\"waitSeconds\":120} until terminal for per-step "
    "pass/fail + failure reasons. Re-calling with the same projectName + testName UPDATES in place (iterate without "
    "duplicates). Bookends (terminate/open/terminate) are required on the wire but NORMALIZED away on import, so "
    "describe_project step indices start at your first functional step. On validation failure the tool returns "
    "structured ValidationIssue objects (severity, code, path, message, suggestion) — apply the suggestion and "
    "retry.";

// Decides by command what a built-in step's description may hold. Opening an app ignores the
// caller's text altogether, a URL is kept apart from its outer whitespace, and a command with no
// case of its own ends up with an empty description.
std::string normalizedBuiltInDescription(core::BuiltInCommand command, const std::string& raw) {
  std::string text = trimmed(raw);
  using core::BuiltInCommand;
  switch (command) {
    case BuiltInCommand::openApplication:
      return "{{APP_NAME}}";
    case BuiltInCommand::terminateApplication:
      // The stock phrase in any letter case, such as "Terminate Application", becomes empty; other
      // text stays, trimmed.
      return lowercasedAscii(text) == "terminate application" ? "" : text;
    case BuiltInCommand::openUrl:
      return text;
    case BuiltInCommand::hitBackspaceKey: {
      // A decimal count with an optional sign; anything unreadable, or 0 and below, is one press.
      std::size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
      // Catches empty text and a lone sign as well as stray characters: "+" has size 1 and digits
      // 1, and "3 times" has a space after the 3, so both give "1".
      if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return "1";
      // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
      // earlier call would otherwise turn a good count into "1".
      errno = 0;
      char* end = nullptr;
      long long count = std::strtoll(text.c_str(), &end, 10);
      if (errno == ERANGE || count <= 0) return "1";
      // Printing the parsed number rather than the text drops a plus sign and leading zeros:
      // "+007" becomes "7".
      return std::to_string(count);
    }
    default:
      return "";
  }
}

// Converts one step object and, by recursion, its branch. Nothing is rejected here: an unknown
// type stays in step.type as it was given, and judging the step is left to the validator that runs
// on the finished record.
AgentTestSchema::AgentInteraction buildInteraction(const json& object, int depth) {
  AgentTestSchema::AgentInteraction step;
  step.type = stringMember(&object, "type").value_or("tap");
  auto type = core::interactionTypeFromWire(step.type);
  // Top-level steps have depth 0, so steps at depths 0 and 1 keep their children and those at
  // depth 2 have theirs dropped without an error: three levels in all. An empty list leaves
  // children unset.
  if (auto children = arrayOfObjectsMember(&object, "children"); depth <= 1 && children && !children->empty()) {
    std::vector<AgentTestSchema::AgentInteraction> built;
    for (const auto& child : *children) built.push_back(buildInteraction(child, depth + 1));
    step.children = std::move(built);
  }
  // The title comes from the step type, not from the caller; an unrecognised type leaves it unset.
  if (type) step.title = std::string(core::toolboxChipTitle(*type));
  step.description = stringMember(&object, "description").value_or("");
  if (auto parameters = member(&object, "parameters"); parameters && parameters->is_object()) {
    std::map<std::string, core::AnyCodable> values;
    for (const auto& [key, value] : parameters->items()) values[key] = core::AnyCodable::fromJson(value);
    step.parameters = std::move(values);
  }
  // Has to follow the description and parameters assignments, because it reads both and overwrites
  // the first. With a missing or unrecognised command, the caller's description stays untouched.
  if (type == core::InteractionType::builtIn && step.parameters) {
    auto command = step.parameters->find("command");
    if (command != step.parameters->end())
      if (auto name = command->second.as<std::string>())
        if (auto known = core::fromRawValue<core::BuiltInCommand>(*name))
          step.description = normalizedBuiltInDescription(*known, step.description);
  }
  step.aiSegmentationMode = stringMember(&object, "aiSegmentationMode");
  step.memoryEnabled = boolMember(&object, "memoryEnabled");
  step.previousStepCondition = stringMember(&object, "previousStepCondition");
  step.referencedTestId = stringMember(&object, "referencedTestId");
  step.referencedTestName = stringMember(&object, "referencedTestName");
  step.fromStep = intMember(&object, "fromStep");
  step.toStep = intMember(&object, "toStep");
  if (auto udi = stringMember(&object, "udiName")) step.udiName = trimmed(*udi);
  step.visualCheckpoint = boolMember(&object, "visualCheckpoint");
  return step;
}

// Only builds the issue; the caller throws it, and the tool's handler catches it by this type to
// answer with an issue list.
ValidationIssue missing(const char* path, const char* message) {
  return ValidationIssue(ValidationIssue::Severity::error, ValidationIssue::Code::missingRequiredField, path, message);
}

// Throws a ValidationIssue at the first problem met, so a call lacking both names hears of
// projectName alone. The validator, which can list several issues at once, runs only after this
// has returned a record.
AgentTestSchema buildSchema(const json& args, base::Date now) {
  auto projectName = stringMember(&args, "projectName");
  if (!projectName || projectName->empty())
    throw missing("projectName", "'projectName' is required and must be non-empty.");
  auto testName = stringMember(&args, "testName");
  if (!testName || testName->empty()) throw missing("testName", "'testName' is required and must be non-empty.");
  auto interactions = arrayOfObjectsMember(&args, "interactions");
  // An empty array gets past this check and yields a test without steps, which then goes to the
  // validator.
  if (!interactions)
    throw missing("interactions", "'interactions' must be an array of interaction objects.");
  // An absent or empty identifier is accepted, since either may be left out. A given one needs at
  // least one dot: "MyApp" is refused, "com.example.myapp" passes.
  for (const char* key : {"bundleIdentifier", "applicationId"}) {
    auto value = stringMember(&args, key);
    if (value && !value->empty() && value->find('.') == std::string::npos)
      throw ValidationIssue(ValidationIssue::Severity::error, ValidationIssue::Code::invalidParameterType, key,
                            "'" + *value + "' looks like an app display name, not a " + key +
                                ". Pass the real reverse-DNS identifier (e.g. com.example.myapp) — check the Xcode "
                                "target / applicationId in build.gradle.");
  }
  AgentTestSchema::AgentTest test;
  test.name = *testName;
  for (const auto& object : *interactions) test.interactions.push_back(buildInteraction(object, 0));
  test.selfHealingMode = stringMember(&args, "selfHealingMode");
  // A mode given by the caller is kept. Otherwise "fullTest" is set when a top-level step has a
  // direct child of type runTest, as in a visualAssert with a sign-in recovery branch. A runTest
  // at top level, or two levels down, does not count. The steps must already be built, as their
  // children are inspected here.
  if (!test.selfHealingMode) {
    bool branchRunsTest = std::any_of(test.interactions.begin(), test.interactions.end(), [](const auto& step) {
      return step.children && std::any_of(step.children->begin(), step.children->end(), [](const auto& child) {
               return core::interactionTypeFromWire(child.type) == core::InteractionType::runTest;
             });
    });
    if (branchRunsTest) test.selfHealingMode = "fullTest";
  }
  test.description = stringMember(&args, "testDescription");
  test.index = intMember(&args, "testIndex").value_or(0);
  // Lets only a JSON integer stand: 2 stays 2, while 2.0 is parsed as a float and gives index 0.
  if (auto index = member(&args, "testIndex"); index && !index->is_number_integer()) test.index = 0;

  AgentTestSchema schema;
  schema.version = stringMember(&args, "version").value_or("1.0");
  schema.projectName = *projectName;
  schema.targetPlatform = stringMember(&args, "targetPlatform").value_or("iOS");
  schema.iosProjectPath = stringMember(&args, "iosProjectPath");
  schema.bundleIdentifier = stringMember(&args, "bundleIdentifier");
  schema.androidProjectPath = stringMember(&args, "androidProjectPath");
  schema.applicationId = stringMember(&args, "applicationId");
  schema.createdAt = now;
  schema.tests.push_back(std::move(test));
  // Both flags stay unset when the caller omits them, so the written record can tell "not given"
  // from false; the reply text below reads unset as true.
  schema.autoRun = boolMember(&args, "autoRun");
  schema.buildFirst = boolMember(&args, "buildFirst");
  // The id is made here and not read from the arguments, so the caller learns it only from the
  // reply.
  schema.requestId = newRequestId();
  schema.suiteName = stringMember(&args, "suiteName");
  schema.clientName = ClientIdentity::name();
  if (auto udid = stringMember(&args, "simulatorUDID")) schema.simulatorUDID = trimmed(*udid);
  return schema;
}

std::string renderIssues(const std::vector<ValidationIssue>& issues) {
  std::string header =
      "VALIDATION FAILED. Fix the issues below and call create_test again.\nEach issue has: severity, code, path, "
      "message, optional suggestion.\n\n";
  // One caller runs inside a catch clause, whose sibling clauses would not catch an exception
  // thrown from here. If the issues cannot be written as JSON, the header alone is returned, so
  // the call still ends in an error result.
  try {
    return header + base::writeJson(core::ValidationResult{issues}.toJson(), {.pretty = true, .escapeSlashes = false});
  } catch (const std::exception&) {
    return header;
  }
}

}  // namespace

// The handler runs after this function has returned, so it captures environment by copy and not by
// reference. The input schema is likewise passed as a function, which builds it when called.
std::shared_ptr<const MCPTool> makeCreateTestTool(const ToolEnvironment& environment) {
  BasicTool::NativeSchema schema = [] { return core::AnyCodable(core::InputSchemaBuilder::build()); };
  return std::make_shared<BasicTool>("create_test", kDescription, schema, [environment](const json* arguments) {
    const json* args = argumentsObject(arguments);
    if (!args) throw JSONRPCError(-32602, "create_test requires arguments");
    AgentTestSchema record;
    try {
      // A ValidationIssue becomes a normal result flagged as an error, which the caller can read
      // and correct. Any other exception becomes -32602, the JSON-RPC code for invalid params.
      record = buildSchema(*args, environment.clock.now());
    } catch (const ValidationIssue& issue) {
      return ToolsCallResult::text(renderIssues({issue}), true);
    } catch (const std::exception& error) {
      throw JSONRPCError(-32602, std::string("Failed to build schema: ") + error.what());
    }
    auto result = core::TestValidator::validate(record);
    // Only errors stop the call. The reply then lists the issues of every severity, while the
    // logged count covers the errors alone.
    if (result.hasErrors()) {
      Logger::emit("WARN", "create_test validation failed with " + std::to_string(result.errors().size()) + " error(s)");
      return ToolsCallResult::text(renderIssues(result.issues), true);
    }
    std::filesystem::path file;
    std::size_t bytes = 0;
    try {
      // Encoding first means that a record that cannot be encoded fails before write is reached.
      // The size itself is used just for the log line.
      bytes = record.encoded().size();
      file = record.write(environment.clock.now());
    } catch (const std::exception& error) {
      throw JSONRPCError(-32603, std::string("Failed to write test file: ") + error.what());
    }
    Logger::emit("INFO", "Wrote test file: " + file.string() + " (" + std::to_string(bytes) + " bytes)");
    // These values stand if no app is found. The test file already exists by now, so a missing app
    // or failed launch is no error: the reply still reports the dispatch and adds the failure
    // marker to the Quarnel.app line.
    LaunchOutcome launch{"<not found>", false};
    if (auto app = environment.launcher.findQuarnelApp()) {
      launch = {app->string(), environment.launcher.launch(*app)};
      Logger::emit("INFO", "Launched Quarnel.app at " + launch.appText + ": success=" + (launch.started ? "true" : "false"));
    } else {
      Logger::emit("WARN", "Could not locate Quarnel.app to launch");
    }
    std::string requestId = record.requestId.value_or("<missing>");
    bool autoRun = record.autoRun.value_or(true);
    std::string text = "Test '" + (record.tests.empty() ? std::string("<unnamed>") : record.tests[0].name) +
                       "' dispatched to Quarnel.\n\n";
    text += "  requestId:   " + requestId + "\n";
    text += "  File:        " + file.string() + "\n";
    text += std::string("  autoRun:     ") + (autoRun ? "true" : "false") + "\n";
    text += "  Quarnel.app: " + launch.appText + (launch.started ? "" : kLaunchFailedMarker) + "\n\n";
    text += "Quarnel's file watcher will pick up the file within a second. ";
    if (autoRun) {
      // An unset buildFirst reads as true, so the caller is told to expect a build unless it
      // passed false.
      text += std::string("Because autoRun=true, Quarnel will ") +
              (record.buildFirst.value_or(true) ? "build the app, boot the simulator, install, and run"
                                                : "run against the app binary already on the device (buildFirst=false)") +
              ".";
    } else {
      text += "Because autoRun=false, the test will appear in the Quarnel UI; the user clicks Run to execute.";
    }
    text += "\n\nNext: call get_result {\"requestId\":\"" + requestId +
            "\",\"waitSeconds\":120} and repeat until the status is terminal. A first build can take several minutes.";
    return ToolsCallResult::text(text);
  });
}

}  // namespace quarnel::mcp
