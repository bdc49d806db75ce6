// The "Credit Usage" blocks of the analytics screens as data: the test section over one
// test's figures and the suite section over a group's, with their stat boxes, rows, texts,
// symbols and orders. The sections only order and format what their record holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/history/cost_figures.hpp"

namespace quarnel::costs {

using history::InteractionCostSummary;
using history::SuiteCostAnalytics;
using history::TestCostAnalytics;

namespace cost_colours {
inline constexpr std::string_view cyanAccent = "cyanAccent";
inline constexpr std::string_view secondary = "secondary";
inline constexpr std::string_view blue = "blue";
inline constexpr std::string_view mint = "mint";
}  // namespace cost_colours

// The symbol of an interaction type, compared in lower case; "circle" for unknown types.
std::string_view interactionTypeSymbol(std::string_view type);
// Every word with its first letter upper case and the rest lower case: "VisualAssert" gives
// "Visualassert".
std::string capitalizedWords(std::string_view text);
// The entries by amount, highest first; equal amounts keep the map's order.
std::vector<std::pair<std::string, double>> descendingByAmount(const std::map<std::string, double>& amounts);
// "3 req".
std::string requestCountText(std::int64_t count);
// "2.250 credits avg".
std::string averageCreditsText(double average);

// A caption and its formatted figure; the icon "creditcard" is drawn as the coin glyph.
struct StatBox {
  std::string title, value, icon;
  std::string_view colour;
  bool drawsCoinGlyph() const { return icon == "creditcard"; }
};

// The two-coin glyph, drawn on a 24-unit grid scaled to `size` points.
struct CoinsIcon {
  double size = 12;
  double lineWidth() const { return 2.0 * size / 24.0; }
};

// One row of a section's list.
struct CostRow {
  std::string id;  // the row's identity: an interaction id, a type or a test name
  std::string symbol;
  std::string_view symbolColour;
  std::string title;
  int titleLineLimit = 1;
  std::optional<std::string> requestCount;  // shown from two requests
  std::string value;
  std::string_view valueColour;
};

inline constexpr std::string_view kCostSectionTitle = "Credit Usage";

class CostAnalyticsSection {
 public:
  static constexpr std::string_view kEmptyText = "No cost data yet. Run tests to collect data.";
  static constexpr std::string_view kLastRunTitle = "Last Run - Credits per Interaction";
  static constexpr std::string_view kSelfHealingTitle = "Self-healing (last run)";
  static constexpr std::string_view kSelfHealingSubtitle = "By originating step";
  static constexpr std::string_view kAveragesTitle = "Average Credits by Interaction Type";
  static constexpr double kLastRunListMaxHeight = 150;
  static constexpr double kSelfHealingListMaxHeight = 120;

  // `locale` for the credits texts; empty for the user's.
  explicit CostAnalyticsSection(TestCostAnalytics analytics, std::string locale = {})
      : analytics_(std::move(analytics)), locale_(std::move(locale)) {}

  // Set while there are no runs; then the header and this text are all the section shows.
  std::optional<std::string_view> emptyText() const;
  // Each empty while the empty state shows or its list is empty; a block left out takes its
  // divider with it.
  std::vector<StatBox> statBoxes() const;
  std::vector<CostRow> lastRunRows() const;
  std::vector<CostRow> selfHealingRows() const;
  std::optional<std::string> selfHealingTotalText() const;  // with the self-healing rows
  std::vector<CostRow> averageRows() const;

 private:
  bool empty() const { return analytics_.runsAnalyzed < 1; }
  CostRow interactionRow(const InteractionCostSummary& summary, bool selfHealing) const;

  TestCostAnalytics analytics_;
  std::string locale_;
};

class SuiteCostAnalyticsSection {
 public:
  static constexpr std::string_view kEmptyText = "No credit data yet. Run tests to collect data.";
  static constexpr std::string_view kByTestTitle = "Credits by Test";

  explicit SuiteCostAnalyticsSection(SuiteCostAnalytics analytics, std::string locale = {})
      : analytics_(std::move(analytics)), locale_(std::move(locale)) {}

  std::optional<std::string_view> emptyText() const;
  std::vector<StatBox> statBoxes() const;
  // The interaction-type averages of the record are never shown here.
  std::vector<CostRow> testRows() const;

 private:
  bool empty() const { return analytics_.totalRuns < 1; }

  SuiteCostAnalytics analytics_;
  std::string locale_;
};

}  // namespace quarnel::costs
