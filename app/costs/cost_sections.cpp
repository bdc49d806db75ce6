/*
 * Turns a cost record into the rows, stat boxes and texts that a screen shows. The free functions
 * do the ordering and wording that need no section state; the two section classes call them with
 * their own record and locale. Every public accessor checks empty() first, so with fewer than one
 * run a caller gets the empty text and otherwise only empty results. The accessors change nothing
 * and build fresh values at each call, so their order does not matter.
 */
#include "app/costs/cost_sections.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "app/costs/credits_text.hpp"
#include "base/text.hpp"

namespace quarnel::costs {

std::string_view interactionTypeSymbol(std::string_view type) {
  // The keys must stay in lower case, because the lookup compares them with a lowered input and a
  // key with a capital would never match. The views point at string literals, so a returned symbol
  // stays valid after the call.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSymbols{{
      {"tap", "hand.tap"},
      {"scroll", "arrow.up.arrow.down"},
      {"drag", "arrow.left.and.right"},
      {"visualassert", "eye"},
      {"input", "keyboard"},
      {"delay", "clock"},
      {"waittoload", "hourglass"},
      {"builtin", "gear"},
      {"selfhealing", "cross.case.fill"},
      {"unattributed", "questionmark.circle"},
  }};
  const std::string lowered = base::lowercasedAscii(type);
  for (const auto& [name, symbol] : kSymbols)
    if (name == lowered) return symbol;
  return "circle";
}

// Only white space starts a new word, and it is copied unchanged: "log-in NOW" gives "Log-in Now",
// since the hyphen counts as part of the word.
std::string capitalizedWords(std::string_view text) {
  std::string out(text);
  bool wordStart = true;
  for (char& c : out) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127, hence the cast.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte)) {
      wordStart = true;
      continue;
    }
    c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
    wordStart = false;
  }
  return out;
}

std::vector<std::pair<std::string, double>> descendingByAmount(const std::map<std::string, double>& amounts) {
  std::vector<std::pair<std::string, double>> out(amounts.begin(), amounts.end());
  // The comparison has to be strict, as >= would break the ordering the sort requires. {a: 1, b:
  // 2, c: 1} comes out as b, a, c.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

std::string requestCountText(std::int64_t count) { return std::to_string(count) + " req"; }

std::string averageCreditsText(double average) { return fixedThreeDecimals(average) + " credits avg"; }

std::optional<std::string_view> CostAnalyticsSection::emptyText() const {
  if (empty()) return kEmptyText;
  return std::nullopt;
}

std::vector<StatBox> CostAnalyticsSection::statBoxes() const {
  if (empty()) return {};
  return {
      {"Avg Credits/Run", creditsText(analytics_.averageCreditsPerRun, locale_), "creditcard", cost_colours::cyanAccent},
      {"Runs Analyzed", std::to_string(analytics_.runsAnalyzed), "arrow.clockwise", cost_colours::blue},
  };
}

// Builds the rows of both last-run lists. For a self-healing row the symbol is fixed and
// `summary.type` is not looked at.
CostRow CostAnalyticsSection::interactionRow(const InteractionCostSummary& summary, bool selfHealing) const {
  CostRow row;
  row.id = summary.id.string();
  row.symbol = selfHealing ? "cross.case.fill" : std::string(interactionTypeSymbol(summary.type));
  row.symbolColour = selfHealing ? cost_colours::mint : cost_colours::cyanAccent;
  row.title = summary.title;
  row.titleLineLimit = selfHealing ? 2 : 1;
  if (summary.requestCount >= 2) row.requestCount = requestCountText(summary.requestCount);
  row.value = creditsText(summary.credits, locale_);
  // Reads the colour chosen above, so it has to follow that choice.
  row.valueColour = row.symbolColour;
  return row;
}

std::vector<CostRow> CostAnalyticsSection::lastRunRows() const {
  if (empty()) return {};
  std::vector<CostRow> rows;
  for (const auto& summary : analytics_.lastRunInteractions) rows.push_back(interactionRow(summary, false));
  return rows;
}

std::vector<CostRow> CostAnalyticsSection::selfHealingRows() const {
  if (empty()) return {};
  std::vector<CostRow> rows;
  for (const auto& summary : analytics_.lastRunSelfHealingInteractions) rows.push_back(interactionRow(summary, true));
  return rows;
}

std::optional<std::string> CostAnalyticsSection::selfHealingTotalText() const {
  // The total is taken from the record rather than summed from the rows, and is withheld when
  // there are no rows for it to head.
  if (empty() || analytics_.lastRunSelfHealingInteractions.empty()) return std::nullopt;
  return creditsText(analytics_.lastRunSelfHealingTotalCredits, locale_);
}

std::vector<CostRow> CostAnalyticsSection::averageRows() const {
  if (empty()) return {};
  std::vector<CostRow> rows;
  // The sorted temporary lives until the loop ends, so the references into it hold. Types are map
  // keys and therefore unique, which makes them usable as row ids.
  for (const auto& [type, average] : descendingByAmount(analytics_.creditsByInteractionType)) {
    CostRow row;
    row.id = type;
    row.symbol = interactionTypeSymbol(type);
    row.symbolColour = cost_colours::secondary;
    row.title = capitalizedWords(type);
    row.value = averageCreditsText(average);
    row.valueColour = cost_colours::secondary;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string_view> SuiteCostAnalyticsSection::emptyText() const {
  if (empty()) return kEmptyText;
  return std::nullopt;
}

std::vector<StatBox> SuiteCostAnalyticsSection::statBoxes() const {
  if (empty()) return {};
  return {
      {"Total Credits", creditsText(analytics_.totalCredits, locale_), "creditcard", cost_colours::cyanAccent},
      {"Avg Credits/Run", creditsText(analytics_.averageCreditsPerRun, locale_), "divide.circle", cost_colours::blue},
      {"Total Runs", std::to_string(analytics_.totalRuns), "arrow.clockwise", cost_colours::cyanAccent},
  };
}

std::vector<CostRow> SuiteCostAnalyticsSection::testRows() const {
  if (empty()) return {};
  std::vector<CostRow> rows;
  // Test names are the map's keys, so two rows never share an id.
  for (const auto& [name, credits] : descendingByAmount(analytics_.creditsByTest)) {
    CostRow row;
    row.id = name;
    row.symbol = "testtube.2";
    row.symbolColour = cost_colours::cyanAccent;
    row.title = name;
    row.value = creditsText(credits, locale_);
    row.valueColour = cost_colours::cyanAccent;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quarnel::costs
