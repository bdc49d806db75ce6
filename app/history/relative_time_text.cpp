/*
 * Turns instants and durations into display text, with ICU doing the calendar, time zone and
 * locale work. Relative phrases come from trying calendar units from years down to seconds and
 * formatting the first with a whole step. Both date and time texts share one helper and differ
 * only in date style. A failed ICU setup gives an empty string instead of an error.
 */
#include "app/history/relative_time_text.hpp"

#include <chrono>
#include <memory>

#include <cmath>
#include <cstdio>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace quarnel::history {

namespace {

// ICU takes instants as a double of milliseconds since the Unix epoch; finer fractions are
// dropped.
double icuMillis(base::Date date) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// Whole calendar units from `now` to `date` in the calendar's zone, negative for the past.
int32_t calendarDifference(icu::Calendar& calendar, base::Date date, base::Date now, UCalendarDateFields field) {
  UErrorCode status = U_ZERO_ERROR;
  // fieldDifference() moves the calendar towards the target as it counts, so the start has to be
  // set again for each unit.
  calendar.setTime(icuMillis(now), status);
  int32_t difference = calendar.fieldDifference(icuMillis(date), field, status);
  // A failure reads as no whole step, which sends the caller on to the next smaller unit.
  return U_SUCCESS(status) ? difference : 0;
}

}  // namespace

std::string relativeTimeText(base::Date date, base::Date now, const std::optional<std::string>& timeZoneId,
                             const std::string& locale) {
  icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  UErrorCode status = U_ZERO_ERROR;
  // An unknown id does not give null: ICU falls back to a zone that behaves like GMT.
  std::unique_ptr<icu::TimeZone> zone(timeZoneId ? icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*timeZoneId))
                                                 : icu::TimeZone::createDefault());
  // createInstance() takes ownership of the zone, so the pointer is released to avoid deleting it
  // twice.
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone.release(), where, status));
  if (U_FAILURE(status)) return {};

  // The first unit, largest first, with at least one whole step between the two moments; each
  // is counted on the calendar, so a day over a daylight-saving change is still one day.
  struct Step {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
  };
  // These values stay when the moments are less than a second apart.
  double offset = 0;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (auto [field, relativeUnit] : {Step{UCAL_YEAR, UDAT_REL_UNIT_YEAR}, Step{UCAL_MONTH, UDAT_REL_UNIT_MONTH},
                                     Step{UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, Step{UCAL_DATE, UDAT_REL_UNIT_DAY},
                                     Step{UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR}, Step{UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
                                     Step{UCAL_SECOND, UDAT_REL_UNIT_SECOND}}) {
    // For 90 minutes ago, years down to days give 0 and hours give -1, so the text says one hour
    // and the other 30 minutes are dropped.
    int32_t steps = calendarDifference(*calendar, date, now, field);
    if (steps != 0) {
      offset = steps;
      unit = relativeUnit;
      break;
    }
  }

  icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  // -0 would read "in 0 sec."; the moment itself is the past's zero.
  formatter.formatNumeric(offset == 0 ? -0.0 : offset, unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string out;
  text.toUTF8String(out);
  return out;
}

namespace {

std::string dateTimeText(base::Date date, icu::DateFormat::EStyle dateStyle, const std::optional<std::string>& timeZoneId,
                         const std::string& locale) {
  icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(dateStyle, icu::DateFormat::kShort, where));
  if (!format) return {};
  // The format takes ownership of the zone. Without an id it keeps the system's default.
  if (timeZoneId) format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*timeZoneId)));
  icu::UnicodeString text;
  format->format(icuMillis(date), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string shortDateTimeText(base::Date date, const std::optional<std::string>& timeZoneId, const std::string& locale) {
  return dateTimeText(date, icu::DateFormat::kShort, timeZoneId, locale);
}

std::string mediumDateShortTimeText(base::Date date, const std::optional<std::string>& timeZoneId,
                                    const std::string& locale) {
  return dateTimeText(date, icu::DateFormat::kMedium, timeZoneId, locale);
}

std::string positionalDurationText(double seconds) {
  // Written as a negation so that NaN also ends here.
  if (!(seconds > 0)) return "00:00";
  // Rounding before the split carries into the minutes: 59.7 becomes 60 and reads "01:00", not
  // "00:60".
  auto whole = std::llround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
  return text;
}

}  // namespace quarnel::history
