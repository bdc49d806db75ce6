#include "app/projects/recurring_schedule.hpp"

#include <chrono>
#include <ctime>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"

namespace quarnel::projects {

namespace wire = core::wire;
using Json = nlohmann::json;

namespace {

std::optional<std::tm> localParts(std::time_t time) {
  std::tm parts{};
  if (!localtime_r(&time, &parts)) return std::nullopt;
  return parts;
}

// The calendar's "add N days": the same wall-clock time N days on, whatever the clock changes
// in between. Nothing when the sum cannot be formed.
std::optional<std::tm> addingDays(std::tm parts, int days) {
  parts.tm_mday += days;
  parts.tm_isdst = -1;
  std::time_t sum = std::mktime(&parts);
  if (sum == static_cast<std::time_t>(-1)) return std::nullopt;
  return localParts(sum);
}

void takeDay(std::tm& into, const std::optional<std::tm>& from) {
  if (!from) return;  // the after-moment's parts stay, as the rule asks
  into.tm_year = from->tm_year;
  into.tm_mon = from->tm_mon;
  into.tm_mday = from->tm_mday;
}

bool reachedToday(const std::tm& now, int hour, int minute) {
  return hour < now.tm_hour || (hour == now.tm_hour && now.tm_min >= minute);
}

}  // namespace

std::string_view storedString(RecurringSchedule::IntervalType type) {
  switch (type) {
    case RecurringSchedule::IntervalType::hourly: return "hourly";
    case RecurringSchedule::IntervalType::daily: return "daily";
    case RecurringSchedule::IntervalType::weekly: return "weekly";
  }
  return "daily";
}

std::optional<RecurringSchedule::IntervalType> intervalTypeFromStoredString(std::string_view text) {
  for (auto type : kAllIntervalTypes)
    if (storedString(type) == text) return type;
  return std::nullopt;
}

base::Date RecurringSchedule::nextRunDate(base::Date after) const {
  using namespace std::chrono;
  std::time_t afterSeconds = system_clock::to_time_t(floor<seconds>(after));
  auto start = localParts(afterSeconds);
  if (!start) return after;
  std::tm parts = *start;

  bool weeklyWithDays = intervalType == IntervalType::weekly && daysOfWeek && !daysOfWeek->empty();
  if (intervalType == IntervalType::hourly) {
    if (start->tm_min >= minute) {
      // An hour of elapsed time, not of wall-clock time: across a clock change the next
      // occurrence is the next real hour.
      if (auto later = localParts(afterSeconds + 3600)) {
        takeDay(parts, later);
        parts.tm_hour = later->tm_hour;
        parts.tm_isdst = later->tm_isdst;
      }
    }
  } else if (!weeklyWithDays) {
    if (reachedToday(*start, hour, minute)) takeDay(parts, addingDays(*start, 1));
    parts.tm_hour = hour;
  } else {
    int weekday = start->tm_wday + 1;
    int offset = 7;
    for (int k = 0; k <= 7; ++k) {
      int candidate = ((weekday - 1 + k) % 7) + 1;
      if (daysOfWeek->count(candidate) == 0) continue;
      if (k > 0 || !reachedToday(*start, hour, minute)) {
        offset = k;
        break;
      }
    }
    if (offset > 0) takeDay(parts, addingDays(*start, offset));
    parts.tm_hour = hour;
  }
  parts.tm_min = minute;
  parts.tm_sec = 0;
  // An hourly hour was read off a real instant, so it keeps that instant's offset: in the hour
  // a clock change repeats, the calendar's choice could otherwise land before `after` and the
  // event would run twice. Other rules leave an ambiguous time to the calendar.
  parts.tm_isdst = intervalType == IntervalType::hourly ? parts.tm_isdst : -1;
  std::time_t result = std::mktime(&parts);
  if (result == static_cast<std::time_t>(-1)) return after;
  return system_clock::from_time_t(result);
}

std::string RecurringSchedule::displayText() const {
  char text[48];
  std::snprintf(text, sizeof text, "%d:%02d", hour, minute);
  std::string time = text;
  switch (intervalType) {
    case IntervalType::hourly: std::snprintf(text, sizeof text, "%02d", minute); return std::string("Every hour at :") + text;
    case IntervalType::daily: return "Daily at " + time;
    case IntervalType::weekly: break;
  }
  static constexpr const char* kShortNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string days;
  if (!daysOfWeek || daysOfWeek->empty()) {
    days = "No days selected";
  } else {
    for (int day : *daysOfWeek) {  // a std::set iterates in ascending order
      if (day < 1 || day > 7) continue;
      if (!days.empty()) days += ", ";
      days += kShortNames[day - 1];
    }
  }
  return "Weekly on " + days + " at " + time;
}

Json RecurringSchedule::toJson() const {
  Json json = Json::object();
  json["intervalType"] = std::string(storedString(intervalType));
  json["hour"] = hour;
  json["minute"] = minute;
  if (daysOfWeek) json["daysOfWeek"] = std::vector<int>(daysOfWeek->begin(), daysOfWeek->end());
  return json;
}

RecurringSchedule RecurringSchedule::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  RecurringSchedule schedule;
  auto type = wire::get<std::string>(json, "intervalType", path);
  auto parsed = intervalTypeFromStoredString(type);
  if (!parsed)
    throw core::DecodingError(wire::childPath(path, "intervalType"),
                              "Cannot initialize IntervalType from invalid String value " + type);
  schedule.intervalType = *parsed;
  schedule.hour = wire::get<int>(json, "hour", path);
  schedule.minute = wire::get<int>(json, "minute", path);
  if (auto days = wire::getOptional<std::vector<int>>(json, "daysOfWeek", path))
    schedule.daysOfWeek = std::set<int>(days->begin(), days->end());
  return schedule;
}

}  // namespace quarnel::projects
