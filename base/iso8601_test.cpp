#include "base/iso8601.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/reference_date.hpp"

namespace quarnel::base {
namespace {

using namespace std::chrono;

// The stored records' dates: exact fractions both ways, and counts no date can hold kept in range.
TEST(ReferenceDate, CountsSecondsFrom2001AndKeepsWildCountsInRange) {
  const Date reference = sys_days{2001y / 1 / 1};
  EXPECT_EQ(secondsSinceReferenceDate(reference), 0.0);
  EXPECT_EQ(secondsSinceReferenceDate(reference + 250ms), 0.25);
  EXPECT_EQ(dateFromReferenceSeconds(787305660.25), reference + 787305660s + 250ms);
  EXPECT_EQ(dateFromReferenceSeconds(-0.5), reference - 500ms);
  EXPECT_EQ(dateFromReferenceSeconds(std::nan("")), reference);
  const auto far = dateFromReferenceSeconds(std::numeric_limits<double>::infinity());
  EXPECT_EQ(far, dateFromUnixSeconds(9'000'000'000));
}

TEST(Iso8601, FormatsWholeSecondsInUtc) {
  Date date = sys_days{2026y / 3 / 4} + 5h + 6min + 7s + 999ms;
  EXPECT_EQ(formatIso8601(date), "2026-03-04T05:06:07Z");
  EXPECT_EQ(formatIso8601(dateFromUnixSeconds(0)), "1970-01-01T00:00:00Z");
}

TEST(Iso8601, ParsesOnlyTheInternetDateTimeForm) {
  struct Case { const char* text; std::optional<std::int64_t> unixSeconds; };
  for (auto [text, want] : std::vector<Case>{
           {"1970-01-01T00:00:00Z", 0},
           {"2026-03-04T05:06:07Z", 1772600767},
           {"1970-01-01T01:00:00+01:00", 0},
           {"1969-12-31T23:00:00-01:00", 0},
           {"2024-02-29T00:00:00Z", 1709164800},
           {"2026-03-04T05:06:07.5Z", std::nullopt},
           {"2026-03-04T05:06:07", std::nullopt},
           {"2026-03-04 05:06:07Z", std::nullopt},
           {"2026-03-04t05:06:07z", std::nullopt},
           {"2023-02-29T00:00:00Z", std::nullopt},
           {"2026-13-01T00:00:00Z", std::nullopt},
           {"2026-03-04T24:00:00Z", std::nullopt},
           {"", std::nullopt},
           {"2026-03-04T05:06:07Zjunk", std::nullopt},
           // Well-formed, but outside what a Date holds: refused rather than overflowed.
           {"2262-04-11T23:47:16Z", 9223372036},
           {"2262-04-11T23:47:17Z", std::nullopt},
           {"2262-04-12T00:30:00+01:00", 9223371000},  // the bound applies after the offset
           {"2262-04-11T23:30:00-01:00", std::nullopt},
           {"1677-09-21T00:12:44Z", -9223372036},
           {"1677-09-21T00:12:43Z", std::nullopt},
           {"9999-12-31T23:59:59Z", std::nullopt},
           {"0000-01-01T00:00:00Z", std::nullopt}}) {
    SCOPED_TRACE(text);
    auto parsed = parseIso8601(text);
    ASSERT_EQ(parsed.has_value(), want.has_value());
    if (want) {
      EXPECT_EQ(duration_cast<seconds>(parsed->time_since_epoch()).count(), *want);
    }
  }
}

TEST(Iso8601, RoundTripsWholeSeconds) {
  Date date = dateFromUnixSeconds(1772600767);
  EXPECT_EQ(parseIso8601(formatIso8601(date)), date);
}

}  // namespace
}  // namespace quarnel::base
