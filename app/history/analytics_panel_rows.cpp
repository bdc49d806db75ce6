/*
 * Turns a run's length into display text: 42.4 gives "42s", while 125.9 is cut to 125 and gives
 * "2:05".
 */
#include "app/history/analytics_panel_rows.hpp"

#include <cstdio>

namespace quarnel::history {

std::string recentRunDurationText(double seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.0fs", seconds);
  } else {
    auto whole = static_cast<long long>(seconds);
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace quarnel::history
