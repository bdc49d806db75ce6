#include <algorithm>
#include <chrono>

#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/json_streaming.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "core/agent_paths.hpp"
#include "mcp/internal/tool_support.hpp"

namespace quarnel::mcp {

using nlohmann::json;

namespace {

const char* const kDescription =
    "Describe the user's Quarnel workspace: which projects exist, which one is currently open, its platform and app "
    "identifiers, every test (with the exact names run_test expects, declared parameter names, AND a per-step "
    "summary of what each test does), suites, the bound simulator/emulator, the user's reusable building blocks "
    "(userDefinedInteractions — embed via create_test's userDefined reference), and each project's WORLD MAP "
    "(screens Quarnel has explored, actions tried, and where they led).\n"
    "\n"
    "Step lists are the persisted steps, 0-based: reuseSteps fromStep/toStep and extract_udi ranges index exactly "
    "into them. Tests with autoScaffold=true carry functional steps only; older tests may still hold explicit "
    "terminate/open lifecycle steps, and those count. userDefinedInteractions are global to the user — check each "
    "one's sourceProjectName before embedding one app's flow in another app's test.\n"
    "\n"
    "Each test carries run-history health — read it before composing on a test. verified is true iff at least one "
    "fully passed run postdates the test's last edit; false means run_test it FIRST; absent may only mean an older "
    "Quarnel wrote the snapshot. flakinessScore runs 0.0 (stable) to 1.0 (alternates pass/fail every run), with "
    "isFlaky once it crosses Quarnel's threshold. lastFailure gives {stepTitle, errorMessage} of the most recent "
    "failed run's first failed step. All three are absent when the test never ran.\n"
    "\n"
    "This is your PLANNING BRIEF — call it first. explore_flow authors concrete flows live on the device; "
    "create_test composes what exists (runTest, userDefined UDIs, reuseSteps ranges, visualAssert probes). Reuse the "
    "library where it covers the route, explore the rest, compose with create_test. The world map shows which "
    "screens are charted; tests and UDIs are proven ingredients whose clones inherit learned on-screen positions.\n"
    "\n"
    "For a cold or empty project, hand explore_flow the whole map of bounded, state-achieving goals in ONE call, "
    "with the build identity — no separate login/launch probe test, no monolith, no single narrow goal at a time.\n"
    "\n"
    "After an exploration this is the study step: the new world-map edges and the authored test's proven steps tell "
    "you what to compose (runTest the new flow as a prerequisite, reuseSteps for charted navigation, a "
    "visualAssert→runTest branch for state forks).\n"
    "\n"
    "With no arguments it returns the current project in full plus a one-line summary of every other known project; "
    "pass projectName to get a specific project in full.\n"
    "\n"
    "The data comes from a context file Quarnel.app publishes whenever projects, tests, platform, or devices change. "
    "The response includes updatedAt; if the context is missing or looks stale the response says so — open (or "
    "update) Quarnel.app, then retry.";

bool sameName(const std::string& a, const std::string& b) {
  return base::equalIgnoringCase(a, b);
}

ToolsCallResult contextUnavailable(const std::filesystem::path& contextFile) {
  return ToolsCallResult::text(
      "error:context_unavailable\n\nQuarnel.app has not published workspace context yet (or the file is "
      "unreadable). Open Quarnel.app — it publishes context on launch and whenever projects/tests/devices "
      "change. If describe_project keeps failing, update Quarnel: this tool requires a build with run-feedback "
      "support.\n\n  Expected at: " + contextFile.string(),
      true);
}

// Warnings about the context itself: a newer writer, a closed app, an old snapshot.
std::vector<std::string> contextWarnings(const json& snapshot, const ToolEnvironment& environment) {
  std::vector<std::string> lines;
  if (auto version = intMember(&snapshot, "schemaVersion"); version && *version >= 2)
    lines.push_back("warning: context written by a newer Quarnel (schema " + std::to_string(*version) +
                    "); some fields may be unrecognized.");
  bool running = environment.launcher.isRunning();
  if (!running) {
    lines.push_back(
        "warning: Quarnel.app is not running; context reflects the last session and may be stale. "
        "run_test/create_test will launch it.");
  } else if (auto updated = stringMember(&snapshot, "updatedAt")) {
    if (auto date = base::parseIso8601(*updated);
        date && environment.clock.now() - *date > std::chrono::seconds(86400))
      lines.push_back("warning: context is over a day old; if projects or tests changed recently it may not reflect them.");
  }
  return lines;
}

// The fields of the snapshot that pass through as they are.
json workspacePayload(const json& snapshot) {
  json payload = json::object();
  payload["schemaVersion"] = snapshot.contains("schemaVersion") ? snapshot["schemaVersion"] : json(1);
  payload["updatedAt"] = stringMember(&snapshot, "updatedAt").value_or("<unknown>");
  for (const char* key : {"appVersion", "device", "userDefinedInteractions"})
    if (snapshot.contains(key)) payload[key] = snapshot[key];
  if (auto current = stringMember(&snapshot, "currentProjectName")) payload["currentProjectName"] = *current;
  return payload;
}

// The published projects as the answer needs them: the one asked for whole, every other one
// as its summary line. Read one at a time, so a context of thousands of tests is never held
// as one document beside the one project it answers with.
struct PublishedProjects {
  std::size_t count = 0;
  bool onlyObjects = true;  // a list holding anything else counts as no projects
  std::vector<std::string> names;
  std::optional<json> selected;
  json others = json::array();
};

// The one-line summary of a project shown apart from the one in full.
json projectSummary(const json& project, const std::string& name) {
  const json* tests = arrayOfObjectsMember(&project, "tests");
  std::size_t count = tests ? tests->size() : 0;
  return {{"name", name}, {"platform", project.contains("platform") ? project["platform"] : json(nullptr)}, {"testCount", count}};
}

PublishedProjects readProjects(std::string_view text, const std::optional<std::string>& detail) {
  PublishedProjects read;
  base::parseJsonStreamingArray(text, "projects", [&](json&& project) {
    ++read.count;
    if (!project.is_object()) read.onlyObjects = false;
    if (!read.onlyObjects) return;
    auto given = stringMember(&project, "name");
    if (given) read.names.push_back(*given);
    std::string name = given.value_or("");
    if (detail && sameName(name, *detail)) {
      read.selected = std::move(project);
      return;
    }
    read.others.push_back(projectSummary(project, name));
  });
  if (!read.onlyObjects) read = PublishedProjects{};
  return read;
}

// The error for a requested project that is not published, naming those that are.
std::optional<ToolsCallResult> unknownProject(const PublishedProjects& projects, const std::string& requested) {
  bool found = std::any_of(projects.names.begin(), projects.names.end(),
                           [&](const std::string& name) { return sameName(name, requested); });
  if (found) return std::nullopt;
  std::vector<std::string> names = projects.names;
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
  return ToolsCallResult::text("error:unknown_project\n\nNo project named '" + requested +
                                   "' in the published context. Known projects: " +
                                   (list.empty() ? std::string("(none)") : list) +
                                   ". Names are matched case-insensitively — check the spelling.",
                               true);
}

// Puts the project asked for into the payload in full and every other one as a summary; adds
// a note when nothing is published or nothing is open.
void addProjects(json& payload, PublishedProjects projects, const std::optional<std::string>& detail,
                 std::vector<std::string>& lines) {
  if (projects.count == 0) lines.push_back("note: no projects are published yet — create_test will create one.");
  else if (!projects.selected && !detail) lines.push_back("note: no project is currently open in Quarnel; pass projectName for full detail.");
  if (projects.selected) payload["project"] = std::move(*projects.selected);
  payload["otherProjects"] = std::move(projects.others);
}

// The answer's text: the summary lines, then the payload, written once and never copied.
ToolsCallResult workspaceAnswer(json payload, const std::vector<std::string>& lines) {
  std::string head = "Quarnel workspace context (updated " + payload["updatedAt"].get<std::string>() + ").";
  for (const auto& line : lines) head += "\n" + line;
  head += "\n\n";
  std::string answer;
  try {
    answer = base::writeJson(payload, {.pretty = false, .escapeSlashes = true});
  } catch (const std::exception&) {
    answer = "{}";
  }
  payload = json();
  answer.insert(0, head);
  return ToolsCallResult::text(std::move(answer));
}

ToolsCallResult describeProject(const ToolEnvironment& environment, const json* arguments) {
  auto requested = stringMember(argumentsObject(arguments), "projectName");
  auto contextFile = core::AgentPaths::agentContextFile();
  auto text = base::readFile(contextFile);
  if (!text) return contextUnavailable(contextFile);
  // First everything but the projects, which says which project is open; then the projects.
  json snapshot;
  std::optional<std::string> detail;
  PublishedProjects projects;
  try {
    snapshot = base::parseJsonStreamingArray(*text, "projects");
    if (!snapshot.is_object()) return contextUnavailable(contextFile);
    detail = requested ? requested : stringMember(&snapshot, "currentProjectName");
    projects = readProjects(*text, detail);
  } catch (const base::JsonParseError&) {
    return contextUnavailable(contextFile);
  }
  text.reset();
  auto lines = contextWarnings(snapshot, environment);
  json payload = workspacePayload(snapshot);
  if (requested) {
    if (auto error = unknownProject(projects, *requested)) return *error;
  }
  snapshot = json();
  addProjects(payload, std::move(projects), detail, lines);
  return workspaceAnswer(std::move(payload), lines);
}

}  // namespace

std::shared_ptr<const MCPTool> makeDescribeProjectTool(const ToolEnvironment& environment) {
  auto schema = [] {
    return json{{"type", "object"},
                {"additionalProperties", false},
                {"properties",
                 {{"projectName",
                   {{"type", "string"},
                    {"description", "Optional. Return full detail for this project instead of the currently open one."}}}}}};
  };
  return std::make_shared<BasicTool>("describe_project", kDescription, schema, [environment](const json* arguments) {
    return describeProject(environment, arguments);
  });
}

}  // namespace quarnel::mcp
