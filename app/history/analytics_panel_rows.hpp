// What the project and suite analytics panels build alike: the pass-rate list with the lowest
// rate first, the rows of the newest runs, and the text a section shows while its list is
// empty. Each panel keeps its own colours and texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/relative_time_text.hpp"
#include "app/history/run_record.hpp"
#include "base/iso8601.hpp"

namespace quarnel::history {

// "42s" below a minute, else "m:ss" of the whole seconds.
std::string recentRunDurationText(double seconds);

// `text` while the section's list is empty, else nothing.
template <class List>
std::optional<std::string> emptyStateText(const List& list, std::string_view text) {
  if (!list.empty()) return std::nullopt;
  return std::string(text);
}

// Lowest pass rate first; equal rates keep their order.
template <class Stat>
std::vector<Stat> lowestPassRateFirst(std::vector<Stat> stats) {
  std::stable_sort(stats.begin(), stats.end(), [](const Stat& a, const Stat& b) { return a.passRate < b.passRate; });
  return stats;
}

// One row per run of the first `limit`: {status colour, test name, relative time, duration}.
template <class Row, class Run, class StatusColour>
std::vector<Row> recentRunRows(const std::vector<Run>& runs, std::size_t limit, base::Date now, StatusColour colour) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < std::min(runs.size(), limit); ++i)
    rows.push_back({colour(runs[i].status), runs[i].testName, relativeTimeText(runs[i].timestamp, now),
                    recentRunDurationText(runs[i].duration)});
  return rows;
}

}  // namespace quarnel::history
