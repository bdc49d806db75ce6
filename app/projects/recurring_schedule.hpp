// The time rule of a recurring schedule event: every hour at a minute, every day at a time, or
// on chosen weekdays at a time; its next due moment in the user's local calendar and its text.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"

namespace quarnel::projects {

struct RecurringSchedule {
  enum class IntervalType { hourly, daily, weekly };

  IntervalType intervalType = IntervalType::daily;
  int hour = 0;    // local hour, 0 to 23; hourly schedules ignore it
  int minute = 0;  // 0 to 59
  // Weekdays 1 = Sunday ... 7 = Saturday; only weekly schedules read them. Empty and absent
  // are different values but every computation treats them alike.
  std::optional<std::set<int>> daysOfWeek;

  // The next due moment strictly after `after`, at minute resolution, in the local time zone
  // the process has at the time of the call. Where the calendar cannot build the moment the
  // answer is `after` itself.
  base::Date nextRunDate(base::Date after) const;
  // "Every hour at :05", "Daily at 9:05", "Weekly on Mon, Fri at 18:00".
  std::string displayText() const;

  nlohmann::json toJson() const;
  // Throws core::DecodingError naming `codingPath`.
  static RecurringSchedule fromJson(const nlohmann::json& json, const std::string& codingPath);

  bool operator==(const RecurringSchedule&) const = default;
};

// "hourly", "daily", "weekly", in the order a chooser offers them.
std::string_view storedString(RecurringSchedule::IntervalType type);
std::optional<RecurringSchedule::IntervalType> intervalTypeFromStoredString(std::string_view text);
inline constexpr RecurringSchedule::IntervalType kAllIntervalTypes[] = {
    RecurringSchedule::IntervalType::hourly, RecurringSchedule::IntervalType::daily,
    RecurringSchedule::IntervalType::weekly};

}  // namespace quarnel::projects
