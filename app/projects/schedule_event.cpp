#include "app/projects/schedule_event.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include "base/json_streaming.hpp"
#include "base/json_text.hpp"
#include "core/json_fields.hpp"

namespace quarnel::projects {

namespace wire = core::wire;
using Json = nlohmann::json;

namespace {

constexpr const char* kInvalidTriggerKeys = "Invalid number of keys found, expected one.";

[[noreturn]] void dataCorrupted(const std::string& path, const std::string& text) {
  throw core::DecodingError(path, "Cannot initialize from invalid String value " + text);
}

// The largest whole elapsed unit between the two moments, in abbreviated units of the user's
// locale. One formatter for the process: creating an ICU formatter per row is costly.
std::string relativeText(base::Date date, base::Date now) {
  static std::mutex mutex;
  static std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
  std::lock_guard lock(mutex);
  UErrorCode status = U_ZERO_ERROR;
  if (!formatter) {
    formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale::getDefault(), nullptr, UDAT_STYLE_SHORT,
                                                                 UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
      formatter.reset();
      return {};
    }
  }
  double seconds = std::chrono::duration<double>(date - now).count();
  struct Unit {
    double length;
    URelativeDateTimeUnit unit;
  };
  double offset = std::trunc(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (auto [length, candidate] : {Unit{365 * 86400.0, UDAT_REL_UNIT_YEAR}, Unit{30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                   Unit{7 * 86400.0, UDAT_REL_UNIT_WEEK}, Unit{86400.0, UDAT_REL_UNIT_DAY},
                                   Unit{3600.0, UDAT_REL_UNIT_HOUR}, Unit{60.0, UDAT_REL_UNIT_MINUTE}}) {
    double steps = std::trunc(seconds / length);
    if (steps != 0) {
      offset = steps;
      unit = candidate;
      break;
    }
  }
  icu::UnicodeString text;
  formatter->formatNumeric(offset == 0 ? -0.0 : offset, unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// MARK: target

ScheduleTarget ScheduleTarget::singleTest(const base::Uuid& testId) {
  ScheduleTarget target;
  target.kind = Kind::singleTest;
  target.testId = testId;
  return target;
}

ScheduleTarget ScheduleTarget::testsByName(std::vector<std::string> names) {
  ScheduleTarget target;
  target.kind = Kind::testsByName;
  target.testNames = std::move(names);
  return target;
}

ScheduleTarget ScheduleTarget::suite(const base::Uuid& suiteId) {
  ScheduleTarget target;
  target.kind = Kind::suite;
  target.suiteId = suiteId;
  return target;
}

ScheduleTarget ScheduleTarget::suiteByName(std::string name) {
  ScheduleTarget target;
  target.kind = Kind::suiteByName;
  target.suiteName = std::move(name);
  return target;
}

ScheduleTarget ScheduleTarget::allSuites() { return {}; }

std::string ScheduleTarget::displayName(const std::optional<std::string>& testName,
                                        const std::optional<std::string>& givenSuiteName) const {
  switch (kind) {
    case Kind::singleTest: return testName ? "Test: " + *testName : "Single Test";
    case Kind::testsByName:
      if (testNames.size() == 1) return "Test: " + testNames.front();
      return std::to_string(testNames.size()) + " Tests";
    case Kind::suite: return givenSuiteName ? "Suite: " + *givenSuiteName : "Suite";
    case Kind::suiteByName: return "Suite: " + suiteName;
    case Kind::allSuites: return "All Suites";
  }
  return "All Suites";
}

std::string_view storedString(ScheduleTarget::TargetType type) {
  switch (type) {
    case ScheduleTarget::TargetType::test: return "test";
    case ScheduleTarget::TargetType::suite: return "suite";
    case ScheduleTarget::TargetType::allSuites: return "allSuites";
  }
  return "allSuites";
}

Json ScheduleTarget::toJson() const {
  Json json = Json::object();
  switch (kind) {
    case Kind::singleTest:
      json["type"] = "singleTest";
      json["testId"] = testId.string();
      break;
    case Kind::testsByName:
      json["type"] = "testsByName";
      json["testNames"] = testNames;
      break;
    case Kind::suite:
      json["type"] = "suite";
      json["suiteId"] = suiteId.string();
      break;
    case Kind::suiteByName:
      json["type"] = "suiteByName";
      json["suiteName"] = suiteName;
      break;
    case Kind::allSuites: json["type"] = "allSuites"; break;
  }
  return json;
}

ScheduleTarget ScheduleTarget::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  auto type = wire::get<std::string>(json, "type", path);
  if (type == "singleTest") return singleTest(wire::get<base::Uuid>(json, "testId", path));
  if (type == "testsByName") return testsByName(wire::get<std::vector<std::string>>(json, "testNames", path));
  if (type == "suite") return suite(wire::get<base::Uuid>(json, "suiteId", path));
  if (type == "suiteByName") return suiteByName(wire::get<std::string>(json, "suiteName", path));
  if (type == "allSuites") return allSuites();
  dataCorrupted(wire::childPath(path, "type"), type);
}

// MARK: trigger

Json ScheduleTrigger::toJson() const {
  Json json = Json::object();
  if (recurring)
    json["recurring"] = Json{{"_0", recurring->toJson()}};
  else
    json["onRequest"] = Json::object();
  return json;
}

ScheduleTrigger ScheduleTrigger::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  const Json* recurring = wire::member(json, "recurring");
  const Json* onRequest = wire::member(json, "onRequest");
  if ((recurring != nullptr) == (onRequest != nullptr)) throw core::DecodingError(path, kInvalidTriggerKeys);
  if (onRequest) {
    wire::requireObject(*onRequest, wire::childPath(path, "onRequest"));
    return ScheduleTrigger::onRequest();
  }
  std::string recurringPath = wire::childPath(path, "recurring");
  wire::requireObject(*recurring, recurringPath);
  return every(wire::get<RecurringSchedule>(*recurring, "_0", recurringPath));
}

// MARK: pinned device

Json PinnedDevice::toJson() const { return Json{{"key", key}, {"name", name}}; }

PinnedDevice PinnedDevice::fromJson(const Json& json, const std::string& path) {
  return {wire::get<std::string>(json, "key", path), wire::get<std::string>(json, "name", path)};
}

// MARK: event

std::string relativeDateText(base::Date date, base::Date now) { return relativeText(date, now); }

std::string_view storedString(ScheduleEvent::RunStatus status) {
  switch (status) {
    case ScheduleEvent::RunStatus::success: return "success";
    case ScheduleEvent::RunStatus::failed: return "failed";
    case ScheduleEvent::RunStatus::partial: return "partial";
    case ScheduleEvent::RunStatus::cancelled: return "cancelled";
  }
  return "failed";
}

ScheduleEvent::RunStatus runStatusFromStoredString(std::string_view text) {
  for (auto status : {ScheduleEvent::RunStatus::success, ScheduleEvent::RunStatus::partial,
                      ScheduleEvent::RunStatus::cancelled})
    if (storedString(status) == text) return status;
  return ScheduleEvent::RunStatus::failed;
}

std::string ScheduleEvent::lastRunDescription(base::Date now) const {
  return lastRunAt ? relativeText(*lastRunAt, now) : "Never";
}

std::optional<std::string> ScheduleEvent::nextRunDescription(base::Date now) const {
  if (!nextRunAt) return std::nullopt;
  if (*nextRunAt - now < std::chrono::seconds(60)) return "Imminent";
  return relativeText(*nextRunAt, now);
}

void ScheduleEvent::recordRun(RunStatus status, bool wasInfrastructure, base::Date now) {
  lastRunAt = now;
  lastRunStatus = status;
  lastRunWasInfrastructure = wasInfrastructure;
  if (trigger.recurring)
    nextRunAt = trigger.recurring->nextRunDate(now);
  else
    nextRunAt.reset();
}

Json ScheduleEvent::toJson() const {
  Json json = Json::object();
  wire::put(json, "id", id);
  wire::put(json, "name", name);
  wire::put(json, "isEnabled", isEnabled);
  json["target"] = target.toJson();
  json["trigger"] = trigger.toJson();
  json["targetPlatform"] = std::string(core::storedString(targetPlatform));
  if (pinnedDevice) json["pinnedDevice"] = pinnedDevice->toJson();
  wire::put(json, "createdAt", createdAt);
  wire::putOptional(json, "lastRunAt", lastRunAt);
  wire::putOptional(json, "nextRunAt", nextRunAt);
  if (lastRunStatus) json["lastRunStatus"] = std::string(storedString(*lastRunStatus));
  wire::putOptional(json, "lastRunWasInfrastructure", lastRunWasInfrastructure);
  return json;
}

ScheduleEvent ScheduleEvent::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  ScheduleEvent event;
  event.id = wire::get<base::Uuid>(json, "id", path);
  event.name = wire::get<std::string>(json, "name", path);
  event.isEnabled = wire::get<bool>(json, "isEnabled", path);
  event.target = wire::get<ScheduleTarget>(json, "target", path);
  event.trigger = wire::get<ScheduleTrigger>(json, "trigger", path);
  if (auto platform = wire::getOptional<std::string>(json, "targetPlatform", path)) {
    auto parsed = core::targetPlatformFromStoredString(*platform);
    if (!parsed) dataCorrupted(wire::childPath(path, "targetPlatform"), *platform);
    event.targetPlatform = *parsed;
  }
  event.pinnedDevice = wire::getOptional<PinnedDevice>(json, "pinnedDevice", path);
  event.createdAt = wire::get<base::Date>(json, "createdAt", path);
  event.lastRunAt = wire::getOptional<base::Date>(json, "lastRunAt", path);
  event.nextRunAt = wire::getOptional<base::Date>(json, "nextRunAt", path);
  if (auto status = wire::getOptional<std::string>(json, "lastRunStatus", path))
    event.lastRunStatus = runStatusFromStoredString(*status);
  event.lastRunWasInfrastructure = wire::getOptional<bool>(json, "lastRunWasInfrastructure", path);
  return event;
}

// MARK: data

const ScheduleData& ScheduleData::empty() {
  static const ScheduleData value;
  return value;
}

Json ScheduleData::toJson() const {
  Json list = Json::array();
  for (const auto& event : events) list.push_back(event.toJson());
  return Json{{"events", std::move(list)}};
}

ScheduleData ScheduleData::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return {wire::get<std::vector<ScheduleEvent>>(json, "events", path)};
}

ScheduleData ScheduleData::decode(std::istream& file) {
  ScheduleData data;
  decodeEach(file, [&](ScheduleEvent&& event) { data.events.push_back(std::move(event)); });
  return data;
}

void ScheduleData::decodeEach(std::istream& file, const std::function<void(ScheduleEvent&&)>& event) {
  std::size_t index = 0;
  const std::string eventsPath = wire::childPath("", "events");
  const Json rest = base::parseJsonStreamingArray(file, "events", [&](Json&& element) {
    event(wire::decode<ScheduleEvent>(element, wire::indexPath(eventsPath, index++)));
  });
  // What is left holds the events as an empty list: it checks the rest of the file's shape.
  fromJson(rest, "");
}

}  // namespace quarnel::projects
