// Short phrases of how long ago (or how far ahead) a moment lies, in abbreviated units
// ("5 min. ago", "2 days ago", "in 3 hr."), for "Last Run", "Last Passed" and the recent-run
// rows. Day and longer units count calendar days in the local time zone, so a span over a
// daylight-saving change still counts the days a person sees on the calendar.
#pragma once

#include <optional>
#include <string>

#include "base/iso8601.hpp"

namespace quarnel::history {

// `timeZoneId` (an Olson id such as "Australia/Adelaide") pins the zone; none uses the
// system's. `locale` is an ICU locale id ("en_US"); empty uses the default locale.
std::string relativeTimeText(base::Date date, base::Date now, const std::optional<std::string>& timeZoneId = std::nullopt,
                             const std::string& locale = "");

}  // namespace quarnel::history
