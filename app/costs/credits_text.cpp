/*
 * Turns a credit amount into its display text by one of two routes, chosen by comparing the
 * unrounded amount with the threshold. Smaller amounts go through printf, larger ones through ICU
 * with the locale's format, and printf is also the fallback when ICU yields no text.
 */
#include "app/costs/credits_text.hpp"

#include <cstdio>
#include <memory>

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace quarnel::costs {

namespace {

// Nothing when the locale gives no decimal format.
std::string groupedThreeDecimals(double value, std::string_view locale) {
  // ICU calls do nothing when handed a status that already holds an error, so it has to start as
  // success.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(where, UNUM_DECIMAL, status));
  auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
  if (U_FAILURE(status) || !decimal) return {};
  decimal->setMinimumFractionDigits(3);
  decimal->setMaximumFractionDigits(3);
  decimal->setGroupingUsed(true);
  // The formatter exposes its symbols as read-only, so a copy is changed and set back.
  icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
  symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, icu::UnicodeString(u","));
  decimal->setDecimalFormatSymbols(symbols);
  icu::UnicodeString text;
  decimal->format(value, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string fixedThreeDecimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  // printf follows LC_NUMERIC; the cost views always write a full stop.
  for (char* c = buffer; *c; ++c)
    if (*c == ',') *c = '.';
  return buffer;
}

std::string creditsText(double credits, std::string_view locale) {
  // Negative amounts of any size take this branch too: -1234.5 becomes "-1234.500 credits",
  // without grouping.
  if (credits < kGroupedCreditsFrom) return fixedThreeDecimals(credits) + " credits";
  std::string grouped = groupedThreeDecimals(credits, locale);
  return (grouped.empty() ? fixedThreeDecimals(credits) : grouped) + " credits";
}

}  // namespace quarnel::costs
