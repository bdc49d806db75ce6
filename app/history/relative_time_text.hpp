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

// The locale's short date and short time of a moment in the local zone ("3/4/26, 3:36 PM").
std::string shortDateTimeText(base::Date date, const std::optional<std::string>& timeZoneId = std::nullopt,
                              const std::string& locale = "");
// The locale's medium date and short time ("Mar 4, 2026, 3:36 PM"), as the backup lists show.
std::string mediumDateShortTimeText(base::Date date, const std::optional<std::string>& timeZoneId = std::nullopt,
                                    const std::string& locale = "");

// Minutes and seconds, both zero-padded to two digits, minutes never folded into hours
// (3700 s is "61:40"); "00:00" unless positive. Seconds are rounded to the nearest whole.
std::string positionalDurationText(double seconds);

}  // namespace quarnel::history
