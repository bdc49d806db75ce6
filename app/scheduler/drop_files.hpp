// The two kinds of file other programs drop into the user's data folders: a schedule file adds
// events to a named project, a trigger file asks for a run there now (a stored event by id or
// name, every enabled event, or a target the file names itself). Plain values; no disk here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/projects/schedule_event.hpp"

namespace quarnel::scheduler {

inline constexpr std::string_view kScheduleFileSuffix = ".schedule.json";
inline constexpr std::string_view kTriggerFileSuffix = ".trigger.json";

// A drop file's name ends exactly (case-sensitively) in its kind's suffix.
bool isScheduleFileName(std::string_view name);
bool isTriggerFileName(std::string_view name);

// A project name names one folder directly below the projects root: not empty, not "." or
// "..", no "/" and no NUL. Anything else could reach outside the root.
bool isSingleFolderName(std::string_view name);

struct ScheduleFileFormat {
  std::string projectName;
  std::vector<projects::ScheduleEvent> events;

  // The problems, in order; empty when the file is usable.
  std::vector<std::string> validate() const;

  nlohmann::json toJson() const;
  // Throws core::DecodingError.
  static ScheduleFileFormat fromJson(const nlohmann::json& json, const std::string& codingPath = "");
};

// What a trigger runs: exactly one of four cases.
struct TriggerRun {
  enum class Kind { eventById, eventByName, directTarget, allEnabled };
  Kind kind = Kind::allEnabled;
  base::Uuid eventId;
  std::string eventName;
  projects::ScheduleTarget target;

  static TriggerRun byId(const base::Uuid& id) { return {Kind::eventById, id, {}, {}}; }
  static TriggerRun byName(std::string name) { return {Kind::eventByName, {}, std::move(name), {}}; }
  static TriggerRun direct(projects::ScheduleTarget target) { return {Kind::directTarget, {}, {}, std::move(target)}; }
  static TriggerRun allEnabled() { return {}; }

  nlohmann::json toJson() const;
  static TriggerRun fromJson(const nlohmann::json& json, const std::string& codingPath);
  bool operator==(const TriggerRun&) const = default;
};

struct TriggerFileFormat {
  std::string projectName;
  bool buildFirst = false;
  TriggerRun run;
  std::optional<std::map<std::string, std::string>> params;
  std::optional<std::string> deviceKey;  // pins a direct target's run only

  std::vector<std::string> validate() const;

  nlohmann::json toJson() const;
  static TriggerFileFormat fromJson(const nlohmann::json& json, const std::string& codingPath = "");
};

}  // namespace quarnel::scheduler
