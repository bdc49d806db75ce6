/*
 * Converts schedule and trigger files between JSON and values, and lists what makes the values
 * unusable. Reading and validating are separate steps: fromJson throws at the first field it
 * cannot decode, while validate collects texts about values already read. A blank project name
 * therefore reads without error and shows up only in validate. Both kinds of file share the
 * project name check.
 */
#include "app/scheduler/drop_files.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/json_fields.hpp"

namespace quarnel::scheduler {

namespace wire = core::wire;
using Json = nlohmann::json;

namespace {

constexpr const char* kProjectNameRequired = "Project name is required";
// Not among the texts other tools know: a name that could leave the projects root was never
// usable, so it fails like a blank one.
constexpr const char* kProjectNameNotOneFolder = "Project name must be a single folder name";

bool isBlank(std::string_view text) { return base::trimmed(text).empty(); }

// Adds at most one problem. Blank is tested first, so an empty name, which is no folder name
// either, gets only the first text.
void checkProjectName(const std::string& name, std::vector<std::string>& problems) {
  if (isBlank(name))
    problems.emplace_back(kProjectNameRequired);
  else if (!isSingleFolderName(name))
    problems.emplace_back(kProjectNameNotOneFolder);
}

}  // namespace

bool isScheduleFileName(std::string_view name) { return name.ends_with(kScheduleFileSuffix); }
bool isTriggerFileName(std::string_view name) { return name.ends_with(kTriggerFileSuffix); }

// Dots are refused only as the whole name: "..a" passes, while "a/.." fails on its slash.
bool isSingleFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::vector<std::string> ScheduleFileFormat::validate() const {
  std::vector<std::string> problems;
  checkProjectName(projectName, problems);
  if (events.empty()) {
    problems.emplace_back("At least one event is required");
    return problems;
  }
  // Events are numbered from 1 in the texts, so a blank name at index 1 reads "Event 2: Name is
  // required".
  for (std::size_t i = 0; i < events.size(); ++i)
    if (isBlank(events[i].name)) problems.push_back("Event " + std::to_string(i + 1) + ": Name is required");
  return problems;
}

Json ScheduleFileFormat::toJson() const {
  // Starts as an array so that no events are written as [] and not as null.
  Json list = Json::array();
  for (const auto& event : events) list.push_back(event.toJson());
  return Json{{"projectName", projectName}, {"events", std::move(list)}};
}

ScheduleFileFormat ScheduleFileFormat::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return {wire::get<std::string>(json, "projectName", path),
          wire::get<std::vector<projects::ScheduleEvent>>(json, "events", path)};
}

// The prefixes written here are the ones fromJson looks for; change both together or written files
// no longer read back.
Json TriggerRun::toJson() const {
  switch (kind) {
    case Kind::eventById: return "eventId:" + eventId.string();
    case Kind::eventByName: return "eventName:" + eventName;
    case Kind::directTarget: return target.toJson();
    case Kind::allEnabled: return "allEnabled";
  }
  return "allEnabled";
}

TriggerRun TriggerRun::fromJson(const Json& json, const std::string& path) {
  // Whatever is not a string, a number or boolean included, goes to the target reader, which has
  // to refuse what it cannot use.
  if (!json.is_string()) return direct(projects::ScheduleTarget::fromJson(json, path));
  const auto& text = json.get_ref<const std::string&>();
  if (text == "allEnabled") return allEnabled();
  if (text.starts_with("eventId:")) {
    // Skips the 8 characters of "eventId:", so "eventId:abc" fails with "Invalid UUID: abc".
    std::string rest = text.substr(8);
    auto id = base::Uuid::parse(rest);
    if (!id) throw core::DecodingError(path, "Invalid UUID: " + rest);
    return byId(*id);
  }
  // The rest after the 10 characters of "eventName:" is kept as it stands: "eventName: Nightly"
  // names " Nightly", and an empty name is accepted.
  if (text.starts_with("eventName:")) return byName(text.substr(10));
  throw core::DecodingError(path, "Unknown run format: " + text);
}

std::vector<std::string> TriggerFileFormat::validate() const {
  std::vector<std::string> problems;
  checkProjectName(projectName, problems);
  return problems;
}

Json TriggerFileFormat::toJson() const {
  Json json{{"projectName", projectName}, {"buildFirst", buildFirst}, {"run", run.toJson()}};
  if (params) json["params"] = *params;
  wire::putOptional(json, "deviceKey", deviceKey);
  return json;
}

TriggerFileFormat TriggerFileFormat::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  TriggerFileFormat trigger;
  trigger.projectName = wire::get<std::string>(json, "projectName", path);
  // Required in the file, although the struct has a default: a trigger without it is refused, not
  // read as false.
  trigger.buildFirst = wire::get<bool>(json, "buildFirst", path);
  // "run" is a string or a target object, so it is read by hand rather than as a record.
  const Json* run = wire::member(json, "run");
  if (!run) throw core::DecodingError(wire::childPath(path, "run"), "No value associated with key \"run\".");
  trigger.run = TriggerRun::fromJson(*run, wire::childPath(path, "run"));
  trigger.params = wire::getOptional<std::map<std::string, std::string>>(json, "params", path);
  trigger.deviceKey = wire::getOptional<std::string>(json, "deviceKey", path);
  return trigger;
}

}  // namespace quarnel::scheduler
