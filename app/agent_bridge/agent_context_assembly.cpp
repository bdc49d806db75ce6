/*
 * Projects, tests, steps, suites and templates are all read in the same way: find the files, parse
 * them as generic JSON, take the usable fields, and skip an entry that lacks a required one. Most
 * of the work starts in projectContexts, which calls suiteMemberships and testContexts for each
 * project folder; testContexts in turn calls historyVerdict and stepSummaries for each test. The
 * template library has its own walk in userDefinedInteractionContexts, and deviceContext works on
 * in-memory values alone. The functions keep no state between calls, so each call reads the disk
 * again.
 */
#include "app/agent_bridge/agent_context_assembly.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/history/analytics_service.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_record.hpp"
#include "app/projects/project_settings.hpp"
#include "base/collation.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "core/json_fields.hpp"
#include "core/world_map_text.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The whole file as a JSON object, or nothing.
std::optional<json> readObject(const fs::path& file) {
  auto text = base::readFile(file);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value instead of a throw. A
  // top-level array such as [1, 2] parses well but is refused too, because the callers look up
  // fields by key.
  auto parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// The project's files are read leniently over core's readers: a field that is missing or of
// another kind reads as nothing, and the context is assembled from what remains.
std::optional<std::string> stringAt(const json& object, const char* key) {
  return core::wire::lenient<std::string>(object, key, "");
}

// The strings of an array, in order; an element of another kind is passed over, not the array.
std::optional<std::vector<std::string>> stringsAt(const json& object, const char* key) {
  const json* found = core::wire::member(object, key);
  if (!found || !found->is_array()) return std::nullopt;
  // ["a", 3, "b"] gives "a" and "b". An empty array gives an empty vector, which callers can tell
  // from the nullopt of a missing key.
  std::vector<std::string> strings;
  for (const auto& element : *found)
    if (element.is_string()) strings.push_back(element.get<std::string>());
  return strings;
}

// The objects of an array, in order: an element that is no object is passed over, and only
// the entry it would have given is missing.
std::optional<std::vector<const json*>> objectsAt(const json& object, const char* key) {
  const json* found = core::wire::member(object, key);
  if (!found || !found->is_array()) return std::nullopt;
  // The pointers lead into `object` and own nothing, so the parsed document has to outlive them
  // and stay unmodified while they are in use.
  std::vector<const json*> objects;
  for (const auto& element : *found)
    if (element.is_object()) objects.push_back(&element);
  return objects;
}

// A template's arrays count only as a whole: one element of another kind makes the key a
// value of another kind, which reads as absent.
std::optional<std::vector<std::string>> wholeStringsAt(const json& object, const char* key) {
  const json* found = core::wire::member(object, key);
  if (!found || !found->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  for (const auto& element : *found) {
    // ["a", 3] gives nullopt here, where stringsAt would still give "a".
    if (!element.is_string()) return std::nullopt;
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

// The strict counterpart of objectsAt: the whole array is judged first, so the loop can take each
// address without a check. The pointers borrow from `object` in the same way.
std::optional<std::vector<const json*>> wholeObjectsAt(const json& object, const char* key) {
  const json* found = core::wire::member(object, key);
  if (!found || !core::wire::isArrayOfObjects(*found)) return std::nullopt;
  std::vector<const json*> objects;
  for (const auto& element : *found) objects.push_back(&element);
  return objects;
}

// Every entry, hidden ones included, in listing order; nothing when the folder cannot be listed.
std::optional<std::vector<fs::directory_entry>> listing(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  std::vector<fs::directory_entry> entries;
  // When reading on fails midway, increment() turns the iterator into the end iterator, so the
  // entries gathered so far are still returned. Only a folder that cannot be opened gives nullopt.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  return entries;
}

// rfind with position 0 can match at the very start only, so the rest of the text is not searched.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// "toolboxItem_" removed everywhere, then a signed decimal; anything else sorts last.
long long stepNumber(const fs::path& file) {
  // "toolboxItem_12.json" has the stem "toolboxItem_12", which leaves "12" and gives 12. Comparing
  // numbers puts step 2 before step 10, which comparing file names would not.
  std::string stem = file.stem().string();
  for (auto at = stem.find("toolboxItem_"); at != std::string::npos; at = stem.find("toolboxItem_"))
    stem.erase(at, 12);
  std::string_view digits = stem;
  // from_chars takes a leading minus but no plus, so the plus is removed by hand: "+7" reads as 7.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || (digits.front() == '-' && digits.size() == 1)) return LLONG_MAX;
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest must be digits: for "3b" the parse stops at the "b", so the file counts as
  // unnumbered. A number too large for long long ends here too, through `error`.
  if (error != std::errc() || end != digits.data() + digits.size()) return LLONG_MAX;
  return value;
}

// Summarises one parsed step. The recursion stops after one level, because a nested call returns
// before it looks at "children"; only nested steps carry previousStepCondition.
core::StepSummary stepSummary(const json& step, bool nested) {
  core::StepSummary summary;
  summary.type = stringAt(step, "interactionType").value_or("unknown");
  auto interaction = step.find("interaction");
  std::optional<std::string> prompt;
  if (interaction != step.end() && interaction->is_object()) prompt = stringAt(*interaction, "prompt");
  // A prompt that is present wins even when it is empty. The title is used only when the
  // interaction is missing or has no string prompt.
  summary.description = prompt ? *prompt : stringAt(step, "title").value_or("");
  if (nested) {
    summary.previousStepCondition = stringAt(step, "previousStepCondition");
    return summary;
  }
  // Without a usable child, `children` stays unset instead of becoming an empty list.
  if (auto children = objectsAt(step, "children"); children && !children->empty()) {
    std::vector<core::StepSummary> nestedSummaries;
    for (const json* child : *children) nestedSummaries.push_back(stepSummary(*child, true));
    summary.children = std::move(nestedSummaries);
  }
  return summary;
}

// The newest change of the test's metadata or step files, or nothing.
std::optional<fs::file_time_type> lastEditTime(const fs::path& testFolder) {
  auto entries = listing(testFolder);
  if (!entries) return std::nullopt;
  std::optional<fs::file_time_type> newest;
  for (const auto& entry : *entries) {
    auto name = entry.path().filename().string();
    // Only the files that define the test move its edit time. Anything else in the folder can
    // change without making an earlier pass outdated.
    bool counts = name == "metadata.json" || (startsWith(name, "toolboxItem_") && entry.path().extension() == ".json");
    if (!counts) continue;
    std::error_code error;
    auto time = fs::last_write_time(entry.path(), error);
    // A file whose time cannot be read is passed over, and the others still decide the result.
    if (error) continue;
    if (!newest || time > *newest) newest = time;
  }
  return newest;
}

// File times belong to a clock of their own, whose epoch may differ from that of the system clock,
// so they are converted before being compared with run timestamps. The cast is needed because a
// conversion to a coarser duration is not implicit.
base::Date toDate(fs::file_time_type time) {
  return std::chrono::time_point_cast<base::Date::duration>(std::chrono::file_clock::to_sys(time));
}

// `name` picks the text to compare from a record. Records whose names compare equal keep the order
// in which the folder listing gave them.
template <typename T, typename Name>
void sortByNameStable(std::vector<T>& records, Name name) {
  std::stable_sort(records.begin(), records.end(), [&](const T& a, const T& b) { return nameLess(name(a), name(b)); });
}

}  // namespace

bool nameLess(const std::string& a, const std::string& b) { return base::localizedCaseInsensitiveLess(a, b); }

fs::path projectsFolderOf(const fs::path& userRoot) { return userRoot / "Projects"; }
fs::path templatesFolderOf(const fs::path& userRoot) { return userRoot / "UserDefinedInteractions"; }

std::optional<core::DeviceContext> deviceContext(const DeviceSelection& selection) {
  if (selection.platform == core::TargetPlatform::android) {
    if (!selection.selectedAVDName) return std::nullopt;
    const auto& name = *selection.selectedAVDName;
    // An AVD is identified by its name alone, so its state is derived here: with "A" selected, the
    // state is "booted" only if "A" is the running emulator, and "shutdown" if "B" or none runs.
    return core::DeviceContext{.platform = "android",
                               .name = name,
                               .state = selection.runningEmulator == name ? "booted" : "shutdown",
                               .connected = selection.connected};
  }
  if (!selection.selectedSimulatorUDID) return std::nullopt;
  const auto& udid = *selection.selectedSimulatorUDID;
  // The selection holds only the UDID; the name and state come from the discovered simulator that
  // matches it.
  auto found = std::find_if(selection.availableSimulators.begin(), selection.availableSimulators.end(),
                            [&](const auto& simulator) { return simulator.udid == udid; });
  if (found == selection.availableSimulators.end()) return std::nullopt;
  return core::DeviceContext{
      .platform = "iOS", .name = found->name, .udid = udid, .state = found->state, .connected = selection.connected};
}

// Joins two arrays of one file: "suites" gives the names, "memberships" the test ids. A suite
// without a membership entry is still listed, while one without an id or name is skipped.
std::vector<core::SuiteContext> suiteMemberships(const fs::path& projectFolder) {
  auto file = readObject(projectFolder / "Suites" / "suites.json");
  if (!file) return {};
  auto suites = objectsAt(*file, "suites");
  if (!suites) return {};
  auto memberships = objectsAt(*file, "memberships");
  std::vector<core::SuiteContext> result;
  for (const json* suite : *suites) {
    auto id = stringAt(*suite, "id");
    auto name = stringAt(*suite, "name");
    if (!id || !name) continue;
    core::SuiteContext context{.name = *name};
    if (memberships) {
      // The first entry for a suite wins and later duplicates are ignored. `id` is known to hold a
      // value here, so an entry without a "suiteId" cannot match.
      auto member = std::find_if(memberships->begin(), memberships->end(),
                                 [&](const json* entry) { return stringAt(*entry, "suiteId") == id; });
      if (member != memberships->end()) context.testIds = stringsAt(**member, "testIds").value_or(std::vector<std::string>{});
    }
    result.push_back(std::move(context));
  }
  return result;
}

// The number of each file is worked out once and kept beside its path, so that sorting does not
// parse names again.
std::vector<core::StepSummary> stepSummaries(const fs::path& testFolder) {
  auto entries = listing(testFolder);
  if (!entries) return {};
  std::vector<std::pair<long long, fs::path>> files;
  for (const auto& entry : *entries) {
    auto name = entry.path().filename().string();
    if (startsWith(name, "toolboxItem_") && entry.path().extension() == ".json")
      files.emplace_back(stepNumber(entry.path()), entry.path());
  }
  // Files without a usable number all share LLONG_MAX, so they come last and keep their listing
  // order.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<core::StepSummary> summaries;
  for (const auto& [number, file] : files) {
    // A step file that cannot be parsed is left out without a placeholder, so positions in the
    // result need not equal the numbers in the file names.
    if (auto step = readObject(file)) summaries.push_back(stepSummary(*step, false));
  }
  return summaries;
}

HistoryVerdict historyVerdict(const fs::path& projectFolder, const fs::path& testFolder, const std::string& testId) {
  HistoryVerdict verdict;
  // A history that cannot be read leaves the run fields out; one that reads, even with no runs,
  // gives them all.
  auto bytes = base::readFile(projectFolder / "History" / testId / "runs.json");
  if (!bytes) return verdict;
  std::vector<history::TestRunRecord> runs;
  try {
    runs = history::decodeRunsFile(*bytes);
  } catch (const std::exception&) {
    return verdict;
  }
  // A pass proves the test whether or not the score counts its run: "verified" looks at the
  // whole history, the score and the last failure at the counted runs only.
  auto edited = lastEditTime(testFolder);
  // The pass must be strictly later than the edit: with an edit at 10:05, a pass at 10:00 does not
  // verify the test. When no edit time could be read, any pass is enough.
  verdict.verified = std::any_of(runs.begin(), runs.end(), [&](const auto& run) {
    return run.status == history::TestRunStatus::passed && (!edited || run.timestamp > toDate(*edited));
  });
  // This has to come after the `verified` check, which also looks at the runs removed here.
  std::erase_if(runs, [](const auto& run) { return !history::AnalyticsService::isCounted(run); });
  // Newest first, so that the search for a failing run below finds the latest one.
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  double score = history::AnalyticsService::shared().flakinessScore(runs);
  verdict.flakinessScore = std::round(score * 100) / 100;
  // The unrounded score decides: 0.304 is published as 0.3 and still counts as flaky.
  verdict.isFlaky = score > 0.3;
  auto failing = std::find_if(runs.begin(), runs.end(), [](const auto& run) {
    return run.status == history::TestRunStatus::failed || run.status == history::TestRunStatus::warning;
  });
  if (failing != runs.end()) {
    // A run that ended in a warning is considered too, but only a failed step supplies the
    // details. If the latest such run has none, lastFailure stays unset and older runs are not
    // searched.
    auto step = std::find_if(failing->stepResults.begin(), failing->stepResults.end(),
                             [](const auto& result) { return result.status == history::StepStatus::failed; });
    if (step != failing->stepResults.end())
      verdict.lastFailure = core::LastFailure{.stepTitle = step->stepTitle, .errorMessage = step->errorMessage};
  }
  return verdict;
}

std::vector<core::TestContext> testContexts(const fs::path& projectFolder) {
  auto entries = listing(projectFolder);
  if (!entries) return {};
  std::vector<core::TestContext> tests;
  for (const auto& entry : *entries) {
    // No directory check is needed: a plain file with this prefix has no "metadata.json" below it
    // and drops out at the next step.
    if (!startsWith(entry.path().filename().string(), "test_")) continue;
    auto metadata = readObject(entry.path() / "metadata.json");
    if (!metadata) continue;
    auto id = stringAt(*metadata, "id");
    auto name = stringAt(*metadata, "name");
    if (!id || !name) continue;
    core::TestContext test{.id = *id, .name = *name};
    if (auto description = stringAt(*metadata, "testDescription"); description && !description->empty())
      test.description = description;
    // Only the parameter names go into the context; their values are left out.
    if (auto values = metadata->find("parameterValues"); values != metadata->end() && values->is_object() && !values->empty()) {
      std::vector<std::string> names;
      for (const auto& item : values->items()) names.push_back(item.key());
      std::sort(names.begin(), names.end());
      test.parameterNames = std::move(names);
    }
    if (auto scaffold = core::wire::lenient<bool>(*metadata, "autoScaffold", "")) test.autoScaffold = scaffold;
    // The history folder is found by the id in the metadata, not by the name of the test folder.
    auto verdict = historyVerdict(projectFolder, entry.path(), *id);
    test.flakinessScore = verdict.flakinessScore;
    test.isFlaky = verdict.isFlaky;
    test.lastFailure = verdict.lastFailure;
    test.verified = verdict.verified;
    test.steps = stepSummaries(entry.path());
    tests.push_back(std::move(test));
  }
  sortByNameStable(tests, [](const core::TestContext& test) -> const std::string& { return test.name; });
  return tests;
}

std::vector<core::ProjectContext> projectContexts(const fs::path& projectsFolder, base::Date now) {
  auto entries = listing(projectsFolder);
  if (!entries) return {};
  std::vector<core::ProjectContext> projects;
  for (const auto& entry : *entries) {
    std::error_code error;
    // An entry whose kind cannot be determined gives false here and is skipped like a plain file.
    if (!entry.is_directory(error)) continue;
    auto metadata = readObject(entry.path() / "metadata.json");
    if (!metadata) continue;
    auto name = stringAt(*metadata, "name");
    if (!name) continue;
    projects::ProjectSettings settings;
    // A project without a settings file is still listed, with the default settings.
    if (auto stored = readObject(entry.path() / std::string(projects::ProjectSettings::kFileName))) {
      try {
        settings = projects::ProjectSettings::fromJson(*stored);
      } catch (const std::exception&) {
        settings = projects::ProjectSettings{};  // an undecodable file reads as the defaults
      }
    }
    bool android = settings.activePlatform == core::TargetPlatform::android;
    // The scheduled-build flag follows the active platform, while both identifiers and both build
    // configurations are given whichever platform is active.
    core::ProjectContext project{
        .name = *name,
        .platform = android ? "android" : "iOS",
        .bundleIdentifier = settings.bundleIdentifier,
        .applicationId = settings.applicationId,
        .buildBeforeScheduledRuns = android ? settings.androidBuildBeforeScheduledRuns : settings.buildBeforeScheduledRuns,
        .iosBuildConfigured = settings.hasXcodeProject(),
        .androidBuildConfigured = settings.hasAndroidProject(),
        .suites = suiteMemberships(entry.path()),
        .tests = testContexts(entry.path()),
    };
    // The world map is looked up for the active platform's identifier only; without one the field
    // stays unset, even if the other platform has an identifier.
    const auto& appIdentifier = android ? settings.applicationId : settings.bundleIdentifier;
    if (appIdentifier) project.worldMap = core::explorationSynopsis(*appIdentifier, now);
    projects.push_back(std::move(project));
  }
  sortByNameStable(projects, [](const core::ProjectContext& project) -> const std::string& { return project.name; });
  return projects;
}

std::optional<std::vector<core::UdiContext>> userDefinedInteractionContexts(const fs::path& templatesFolder) {
  auto entries = listing(templatesFolder);
  if (!entries) return std::nullopt;
  std::vector<core::UdiContext> templates;
  for (const auto& entry : *entries) {
    if (!startsWith(entry.path().filename().string(), "template_") || entry.path().extension() != ".json") continue;
    auto stored = readObject(entry.path());
    if (!stored) continue;
    auto id = stringAt(*stored, "id");
    auto name = stringAt(*stored, "name");
    if (!id || !name) continue;
    core::UdiContext context{.id = *id, .name = *name, .sourceProjectName = stringAt(*stored, "sourceProjectName")};
    // One element that is no string discards the whole list, but the template itself is kept.
    if (auto parameters = wholeStringsAt(*stored, "extractedParameters"); parameters && !parameters->empty()) {
      std::sort(parameters->begin(), parameters->end());
      context.parameterNames = std::move(parameters);
    }
    // Template steps are summarised more plainly than in stepSummary: there is no fallback to the
    // title, and children are not read.
    if (auto steps = wholeObjectsAt(*stored, "toolboxItems")) {
      for (const json* step : *steps) {
        core::StepSummary summary{.type = stringAt(*step, "interactionType").value_or("unknown")};
        if (auto interaction = step->find("interaction"); interaction != step->end() && interaction->is_object())
          summary.description = stringAt(*interaction, "prompt").value_or("");
        context.steps.push_back(std::move(summary));
      }
    }
    templates.push_back(std::move(context));
  }
  if (templates.empty()) return std::nullopt;
  sortByNameStable(templates, [](const core::UdiContext& record) -> const std::string& { return record.name; });
  return templates;
}

}  // namespace quarnel::agent_bridge
