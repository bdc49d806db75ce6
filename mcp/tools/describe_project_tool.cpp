#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/collation.hpp"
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

// As people read names: letter case aside in the user's current locale, and an accented letter
// typed as one character the same as the letter followed by its combining accent.
bool sameName(const std::string& a, const std::string& b) { return base::localizedCaseInsensitiveEqual(a, b); }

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
  std::optional<std::size_t> selectedAt;  // the place in the list of the project asked for
  std::optional<json> selected;           // that project, where it was read as a document
  json others = json::array();
};

// The one-line summary of a project shown apart from the one in full.
json projectSummary(const json& project, const std::string& name) {
  const json* tests = arrayOfObjectsMember(&project, "tests");
  std::size_t count = tests ? tests->size() : 0;
  return {{"name", name}, {"platform", project.contains("platform") ? project["platform"] : json(nullptr)}, {"testCount", count}};
}

// Each project as a document of its own, one at a time.
PublishedProjects readProjects(std::istream& input, const std::optional<std::string>& detail) {
  PublishedProjects read;
  base::parseJsonStreamingArray(input, "projects", [&](json&& project) {
    const std::size_t at = read.count++;
    if (!project.is_object()) read.onlyObjects = false;
    if (!read.onlyObjects) return;
    auto given = stringMember(&project, "name");
    if (given) read.names.push_back(*given);
    std::string name = given.value_or("");
    if (detail && sameName(name, *detail)) {
      read.selectedAt = at;
      read.selected = std::move(project);
      return;
    }
    read.others.push_back(projectSummary(project, name));
  });
  if (!read.onlyObjects) read = PublishedProjects{};
  return read;
}

// What a summary line needs of each project, read from the text's events without building
// any project: its name, its platform, the number of its tests. Gives up (nothing) where the
// list is unusual enough that a project is better read whole: a platform that is no plain
// value, a key given twice.
class ProjectLinesReader {
 public:
  explicit ProjectLinesReader(const std::optional<std::string>& detail) : detail_(detail) {}

  static std::optional<PublishedProjects> read(std::istream& input, const std::optional<std::string>& detail) {
    ProjectLinesReader reader(detail);
    if (!json::sax_parse(input, &reader) || reader.unusual_) return std::nullopt;
    return reader.finish();
  }

  bool null() { return value(json(nullptr)); }
  bool boolean(bool v) { return value(json(v)); }
  bool number_integer(json::number_integer_t v) { return value(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(json(v)); }
  bool string(json::string_t& v) { return value(json(std::move(v))); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& key) {
    if (depth_ == 1) {
      nextIsProjects_ = key == "projects";
      if (nextIsProjects_ && projectsSeen_++ > 0) unusual_ = true;
    } else if (inProjects_ && depth_ == 3) {
      member_ = key;
      auto& line = lines_.back();
      if ((key == "name" || key == "platform" || key == "tests") && !line.keys.insert(key).second) unusual_ = true;
    }
    return !unusual_;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  struct Line {
    bool isObject = false;
    std::set<std::string> keys;
    std::optional<std::string> name;
    std::optional<json> platform;
    bool testsAreList = false, testsAreObjects = true;
    std::size_t tests = 0;
  };

  // A value (or the opening of one) where the depth says what it is.
  void place(const json* scalar, bool isObject) {
    if (!inProjects_) return;
    if (depth_ == 2) {
      lines_.push_back({});
      lines_.back().isObject = isObject;
      return;
    }
    auto& line = lines_.back();
    if (!line.isObject) return;
    if (depth_ == 3) {
      if (member_ == "name") line.name = scalar && scalar->is_string() ? std::optional(scalar->get<std::string>()) : std::nullopt;
      if (member_ == "platform") {
        if (scalar) line.platform = *scalar;
        else unusual_ = true;
      }
      if (member_ == "tests") line.testsAreList = !scalar && !isObject;
    } else if (depth_ == 4 && member_ == "tests" && line.testsAreList) {
      ++line.tests;
      if (!isObject) line.testsAreObjects = false;
    }
  }
  bool value(json scalar) {
    nextIsProjects_ = false;
    place(&scalar, false);
    return !unusual_;
  }
  bool open(bool isObject) {
    place(nullptr, isObject);
    if (depth_ == 1 && nextIsProjects_ && !isObject) inProjects_ = true;
    nextIsProjects_ = false;
    ++depth_;
    return !unusual_;
  }
  bool close() {
    --depth_;
    if (inProjects_ && depth_ == 1) inProjects_ = false;
    return true;
  }

  PublishedProjects finish() {
    PublishedProjects read;
    for (std::size_t at = 0; at < lines_.size(); ++at) {
      auto& line = lines_[at];
      ++read.count;
      if (!line.isObject) return PublishedProjects{};
      if (line.name) read.names.push_back(*line.name);
      std::string name = line.name.value_or("");
      if (detail_ && sameName(name, *detail_)) {
        read.selectedAt = at;
        continue;
      }
      read.others.push_back({{"name", name},
                             {"platform", line.platform.value_or(json(nullptr))},
                             {"testCount", line.testsAreList && line.testsAreObjects ? line.tests : 0}});
    }
    return read;
  }

  const std::optional<std::string>& detail_;
  std::vector<Line> lines_;
  std::size_t depth_ = 0;
  std::size_t projectsSeen_ = 0;
  bool nextIsProjects_ = false;
  bool inProjects_ = false;
  bool unusual_ = false;
  std::string member_;
};

// The error for a requested project that is not published, naming those that are.
std::optional<ToolsCallResult> unknownProject(const PublishedProjects& projects, const std::string& requested) {
  bool found = std::any_of(projects.names.begin(), projects.names.end(),
                           [&](const std::string& name) { return sameName(name, requested); });
  if (found) return std::nullopt;
  std::vector<std::string> names = projects.names;
  std::sort(names.begin(), names.end());
  // Joined as they are, empty names too; a list that joins to nothing (no names, or the one
  // name "") reads "(none)".
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
  return ToolsCallResult::text("error:unknown_project\n\nNo project named '" + requested +
                                   "' in the published context. Known projects: " +
                                   (list.empty() ? std::string("(none)") : list) +
                                   ". Names are matched case-insensitively — check the spelling.",
                               true);
}

// Puts the project asked for into the payload in full and every other one as a summary; adds
// a note when nothing is published or nothing is open.
void addProjects(json& payload, PublishedProjects& projects, const std::optional<std::string>& detail,
                 std::vector<std::string>& lines) {
  if (projects.count == 0) lines.push_back("note: no projects are published yet — create_test will create one.");
  else if (!projects.selectedAt && !detail) lines.push_back("note: no project is currently open in Quarnel; pass projectName for full detail.");
  if (projects.selected) payload["project"] = std::move(*projects.selected);
  payload["otherProjects"] = std::move(projects.others);
}

std::string answerHead(const json& payload, const std::vector<std::string>& lines) {
  std::string head = "Quarnel workspace context (updated " + payload["updatedAt"].get<std::string>() + ").";
  for (const auto& line : lines) head += "\n" + line;
  return head + "\n\n";
}

constexpr base::JsonStyle kAnswerStyle{.pretty = false, .escapeSlashes = true};

// The context file, read from its start again for each pass over it: its text is never held.
class ContextReader {
 public:
  explicit ContextReader(const std::filesystem::path& file) : input_(file, std::ios::binary) {}
  bool opened() const { return input_.is_open(); }
  std::istream& fromStart() {
    input_.clear();
    input_.seekg(0);
    return input_;
  }

 private:
  std::ifstream input_;
};

// The text `write` hands to its sink, made once at its size: `write` runs twice, first only
// counting, so the text is never grown by copying. Nothing where `write` says it could not.
std::optional<std::string> textAtItsSize(const std::function<bool(const base::JsonSink&)>& write) {
  std::size_t size = 0;
  if (!write([&](std::string_view piece) { size += piece.size(); })) return std::nullopt;
  std::string text;
  text.reserve(size);
  if (!write([&](std::string_view piece) { text += piece; })) return std::nullopt;
  return text;
}

// The answer with the project asked for written straight from the context's text into it, in
// its sorted place among the payload's members: the bytes the whole payload's writing gives.
// False where the project cannot be written so; the caller then reads it whole.
bool writeAnswerWithProject(const std::string& head, const json& payload, ContextReader& context, std::size_t at,
                            const base::JsonSink& sink) {
  sink(head);
  sink("{");
  bool first = true, placed = false;
  auto member = [&](const std::string& key) {
    if (!first) sink(",");
    first = false;
    base::writeJson(json(key), kAnswerStyle, sink);
    sink(":");
  };
  auto project = [&] {
    placed = true;
    member("project");
    return base::writeJsonArrayElement(context.fromStart(), "projects", at, kAnswerStyle.escapeSlashes, sink);
  };
  for (const auto& [key, value] : payload.items()) {
    if (!placed && key > "project" && !project()) return false;
    member(key);
    base::writeJson(value, kAnswerStyle, sink);
  }
  if (!placed && !project()) return false;
  sink("}");
  return true;
}

std::optional<ToolsCallResult> answerWritingProject(const json& payload, ContextReader& context, std::size_t at,
                                                   const std::vector<std::string>& lines) {
  const std::string head = answerHead(payload, lines);
  try {
    auto answer = textAtItsSize([&](const base::JsonSink& sink) { return writeAnswerWithProject(head, payload, context, at, sink); });
    if (answer) return ToolsCallResult::text(std::move(*answer));
  } catch (const std::exception&) {
    // a value the writer refuses: the whole reading says what comes of it
  }
  return std::nullopt;
}

// The project at `at` of the published list, read as a document of its own.
json projectAt(std::istream& input, std::size_t at) {
  std::size_t seen = 0;
  json found;
  base::parseJsonStreamingArray(input, "projects", [&](json&& project) {
    if (seen++ == at) found = std::move(project);
  });
  return found;
}

// The answer's text: the summary lines, then the payload, written once and never copied.
ToolsCallResult workspaceAnswer(json payload, const std::vector<std::string>& lines) {
  const std::string head = answerHead(payload, lines);
  std::optional<std::string> answer;
  try {
    answer = textAtItsSize([&](const base::JsonSink& sink) {
      sink(head);
      base::writeJson(payload, kAnswerStyle, sink);
      return true;
    });
  } catch (const std::exception&) {
  }
  payload = json();
  return ToolsCallResult::text(answer ? std::move(*answer) : head + "{}");
}

ToolsCallResult describeProject(const ToolEnvironment& environment, const json* arguments) {
  auto requested = stringMember(argumentsObject(arguments), "projectName");
  auto contextFile = core::AgentPaths::agentContextFile();
  ContextReader context(contextFile);
  if (!context.opened()) return contextUnavailable(contextFile);
  // First everything but the projects, which says which project is open; then what the
  // summaries need of the projects, without building any.
  json snapshot;
  std::optional<std::string> detail;
  std::optional<PublishedProjects> projects;
  bool whole = false;
  try {
    snapshot = base::parseJsonStreamingArray(context.fromStart(), "projects");
    if (!snapshot.is_object()) return contextUnavailable(contextFile);
    detail = requested ? requested : stringMember(&snapshot, "currentProjectName");
    projects = ProjectLinesReader::read(context.fromStart(), detail);
    // An unusual list: each project read as a document, one at a time.
    whole = !projects;
    if (whole) projects = readProjects(context.fromStart(), detail);
  } catch (const base::JsonParseError&) {
    return contextUnavailable(contextFile);
  }
  auto lines = contextWarnings(snapshot, environment);
  json payload = workspacePayload(snapshot);
  snapshot = json();
  if (requested) {
    if (auto error = unknownProject(*projects, *requested)) return *error;
  }
  addProjects(payload, *projects, detail, lines);
  if (!whole && projects->selectedAt) {
    if (auto answer = answerWritingProject(payload, context, *projects->selectedAt, lines)) return std::move(*answer);
    // Keys out of the writer's order: the project is read as a document after all.
    payload["project"] = projectAt(context.fromStart(), *projects->selectedAt);
  }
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
