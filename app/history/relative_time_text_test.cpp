#include "app/history/relative_time_text.hpp"

#include <gtest/gtest.h>

#include "app/history/testing/history_fixtures.hpp"

namespace quarnel::history {
namespace {

using testing::at;
using namespace std::chrono_literals;

// Adelaide: a half-hour offset (+9:30, +10:30 in summer) and daylight saving, which began there
// at 02:00 local on 2026-10-04 (16:30 UTC the day before).
constexpr const char* kZone = "Australia/Adelaide";

TEST(RelativeTimeText, PicksTheLargestWholeUnitInAbbreviatedForm) {
  const auto now = at("2026-03-04T05:06:07Z");
  struct Case {
    base::Date date;
    const char* want;
  };
  for (const auto& [date, want] : std::vector<Case>{
           {now, "0 sec. ago"},
           {now - 42s, "42 sec. ago"},
           {now - 5min - 59s, "5 min. ago"},
           {now - 2h, "2 hr. ago"},
           {now - 26h, "1 day ago"},
           {now - 24h * 9, "1 wk. ago"},
           {now - 24h * 40, "1 mo. ago"},
           {now - 24h * 800, "2 yr. ago"},
           {now + 3h, "in 3 hr."},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(relativeTimeText(date, now, kZone, "en_US"), want);
  }
}

TEST(RelativeTimeText, CountsCalendarDaysOverADaylightSavingChange) {
  // Noon to noon local across the change is one calendar day but only 23 hours.
  const auto noonBefore = at("2026-10-03T12:00:00+09:30");
  const auto noonAfter = at("2026-10-04T12:00:00+10:30");
  ASSERT_EQ(noonAfter - noonBefore, 23h);
  EXPECT_EQ(relativeTimeText(noonBefore, noonAfter, kZone, "en_US"), "1 day ago");
  // In a zone without the change the same instants are 23 hours apart on one day's clock.
  EXPECT_EQ(relativeTimeText(noonBefore, noonAfter, "Asia/Kolkata", "en_US"), "23 hr. ago");
}

}  // namespace
}  // namespace quarnel::history
