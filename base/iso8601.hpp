// Dates as stored on disk: ISO 8601 internet date-time, UTC, whole seconds, trailing "Z".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::base {

using Date = std::chrono::system_clock::time_point;

// "2026-03-04T05:06:07Z". A fraction of a second is dropped (floored), never written.
std::string formatIso8601(Date date);

// Reads exactly "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset.
// A fractional second, a missing zone, a lower-case "t"/"z", an impossible calendar date or an
// instant that Date cannot hold (before 1677 or after 2262) yields nothing.
std::optional<Date> parseIso8601(std::string_view text);

// Whole seconds since 1970-01-01T00:00:00Z, and back.
Date dateFromUnixSeconds(std::int64_t seconds);

}  // namespace quarnel::base
