#include "base/reference_date.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quarnel::base {

double secondsSinceReferenceDate(Date date) {
  using namespace std::chrono;
  const std::int64_t nanos =
      duration_cast<nanoseconds>(date.time_since_epoch()).count() - kReferenceDateUnixSeconds * std::int64_t{1'000'000'000};
  return static_cast<double>(nanos) / 1e9;
}

Date dateFromReferenceSeconds(double seconds) {
  using namespace std::chrono;
  constexpr double kReference = static_cast<double>(kReferenceDateUnixSeconds);
  if (std::isnan(seconds)) seconds = 0;
  seconds = std::clamp(seconds, -9.0e9 - kReference, 9.0e9 - kReference);
  const double whole = std::floor(seconds);
  const auto nanos = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e9));
  const auto sinceEpoch = std::chrono::seconds(static_cast<std::int64_t>(whole) + kReferenceDateUnixSeconds) + nanoseconds(nanos);
  return Date(duration_cast<Date::duration>(sinceEpoch));
}

}  // namespace quarnel::base
