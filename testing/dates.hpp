// Dates written as ISO 8601 in tests, where a wrong literal is the test's own fault.
#pragma once

#include <chrono>

#include "base/iso8601.hpp"

namespace quarnel::testing {

// The moment the request and snapshot fixtures carry: 2026-03-04 05:06:07 UTC.
inline constexpr base::Date kFixtureMoment =
    std::chrono::sys_days{std::chrono::year(2026) / 3 / 4} + std::chrono::hours(5) + std::chrono::minutes(6) + std::chrono::seconds(7);

inline base::Date dateAt(const char* iso) { return base::parseIso8601(iso).value(); }

}  // namespace quarnel::testing
