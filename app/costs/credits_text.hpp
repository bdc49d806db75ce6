// The one text form of credit amounts in the cost views: below 1000 three fixed decimals with
// a full stop ("12.500 credits"); from 1000 the locale's number format with three decimals and
// "," forced as the grouping separator ("1,000.000 credits" in English).
#pragma once

#include <string>
#include <string_view>

namespace quarnel::costs {

inline constexpr double kGroupedCreditsFrom = 1000;

// `locale`: an ICU locale id; empty for the user's.
std::string creditsText(double credits, std::string_view locale = {});

// "%.3f" of the amount, always with a full stop.
std::string fixedThreeDecimals(double value);

}  // namespace quarnel::costs
