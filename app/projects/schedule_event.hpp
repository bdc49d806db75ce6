// A project's schedule events: what runs (a target of tests or suites), when (a recurring rule
// or on request), on which platform and pinned device, and the bookkeeping of the last and next
// run. The one definition of these records and their JSON form; the schedules file, the drop
// files, the scheduler and the window all read and write them through it.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/projects/recurring_schedule.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"
#include "core/target_platform.hpp"

namespace quarnel::projects {

// What a run executes: exactly one of five cases; only that case's payload is set.
struct ScheduleTarget {
  enum class Kind { singleTest, testsByName, suite, suiteByName, allSuites };
  // The kinds a chooser offers: "test", "suite", "allSuites". Never stored.
  enum class TargetType { test, suite, allSuites };

  Kind kind = Kind::allSuites;
  base::Uuid testId;                   // singleTest
  std::vector<std::string> testNames;  // testsByName, in order
  base::Uuid suiteId;                  // suite
  std::string suiteName;               // suiteByName

  static ScheduleTarget singleTest(const base::Uuid& testId);
  static ScheduleTarget testsByName(std::vector<std::string> names);
  static ScheduleTarget suite(const base::Uuid& suiteId);
  static ScheduleTarget suiteByName(std::string name);
  static ScheduleTarget allSuites();

  // "Test: Login", "3 Tests", "Suite", "All Suites". The test name counts only for singleTest,
  // the suite name only for suite.
  std::string displayName(const std::optional<std::string>& testName = std::nullopt,
                          const std::optional<std::string>& suiteName = std::nullopt) const;

  nlohmann::json toJson() const;
  static ScheduleTarget fromJson(const nlohmann::json& json, const std::string& codingPath);
  bool operator==(const ScheduleTarget&) const = default;
};

std::string_view storedString(ScheduleTarget::TargetType type);

// When an event runs: on its recurring rule, or only when asked (no rule).
struct ScheduleTrigger {
  std::optional<RecurringSchedule> recurring;

  static ScheduleTrigger onRequest() { return {}; }
  static ScheduleTrigger every(RecurringSchedule schedule) { return {std::move(schedule)}; }
  bool isOnRequest() const { return !recurring; }

  nlohmann::json toJson() const;
  static ScheduleTrigger fromJson(const nlohmann::json& json, const std::string& codingPath);
  bool operator==(const ScheduleTrigger&) const = default;
};

struct PinnedDevice {
  std::string key;  // what the executor resolves; empty counts as no pin
  std::string name;

  nlohmann::json toJson() const;
  static PinnedDevice fromJson(const nlohmann::json& json, const std::string& codingPath);
  bool operator==(const PinnedDevice&) const = default;
};

struct ScheduleEvent {
  enum class RunStatus { success, failed, partial, cancelled };

  base::Uuid id;
  std::string name;
  bool isEnabled = true;
  ScheduleTarget target;
  ScheduleTrigger trigger;
  core::TargetPlatform targetPlatform = core::TargetPlatform::iOS;
  std::optional<PinnedDevice> pinnedDevice;
  base::Date createdAt;
  std::optional<base::Date> lastRunAt;
  std::optional<base::Date> nextRunAt;
  std::optional<RunStatus> lastRunStatus;
  std::optional<bool> lastRunWasInfrastructure;

  // "Never", or the last run relative to `now` ("5 min. ago").
  std::string lastRunDescription(base::Date now) const;
  // Nothing without a next run; "Imminent" when it is less than a minute away (or past).
  std::optional<std::string> nextRunDescription(base::Date now) const;
  // Notes a finished run at `now`; a recurring event's next run moves past `now`, an
  // on-request event loses its next run. Enabled or not makes no difference.
  void recordRun(RunStatus status, bool wasInfrastructure, base::Date now);

  nlohmann::json toJson() const;
  static ScheduleEvent fromJson(const nlohmann::json& json, const std::string& codingPath);
  bool operator==(const ScheduleEvent&) const = default;
};

std::string_view storedString(ScheduleEvent::RunStatus status);
// `date` relative to `now` in abbreviated units ("in 5 min."), from the one shared formatter
// the event texts use.
std::string relativeDateText(base::Date date, base::Date now);
// Any text that is none of the four reads as failed.
ScheduleEvent::RunStatus runStatusFromStoredString(std::string_view text);

// The content of a project's schedules file.
struct ScheduleData {
  std::vector<ScheduleEvent> events;

  static const ScheduleData& empty();

  nlohmann::json toJson() const;
  // Fails as a whole when any event fails.
  static ScheduleData fromJson(const nlohmann::json& json, const std::string& codingPath);
  // The same from the file, each event decoded as soon as it is read: a file of thousands of
  // events is held neither as one JSON document nor as one text. Throws base::JsonParseError
  // or core::DecodingError.
  static ScheduleData decode(std::istream& file);
  // The same read handing each event to `event` as soon as it is decoded, in file order, none
  // of them kept; the rest of the file's shape is checked after the last. What `event` throws
  // ends the read as it is.
  static void decodeEach(std::istream& file, const std::function<void(ScheduleEvent&&)>& event);
  bool operator==(const ScheduleData&) const = default;
};

}  // namespace quarnel::projects
