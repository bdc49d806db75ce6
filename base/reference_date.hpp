// The records on disk store dates as seconds since 2001-01-01 00:00:00 UTC (the reference
// date), with a fraction: visual memory, segmentation caches, templates and world maps.
#pragma once

#include <cstdint>

#include "base/iso8601.hpp"

namespace quarnel::base {

// The reference date in Unix seconds.
inline constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

// Exact to the nanosecond before the one division, so that 0.25 stays 0.25.
double secondsSinceReferenceDate(Date date);

// Beyond what a date can hold is no date anyone recorded: such a count is kept in range, and
// one that is not a number reads as the reference date itself.
Date dateFromReferenceSeconds(double seconds);

}  // namespace quarnel::base
