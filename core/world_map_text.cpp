#include "core/world_map_text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "base/reference_date.hpp"
#include "base/text.hpp"

namespace quarnel::core {
namespace {

constexpr std::size_t kScreenLimit = 12;
constexpr std::size_t kTransitionLimit = 4;
constexpr std::size_t kObservedActionLimit = 3;
// Shared by all screen blocks; the header and the separators do not count against it.
constexpr std::size_t kCharacterBudget = 4000;

// Seconds from `earlier` to `later`, exact while the difference fits in the clock's ticks.
double secondsBetween(base::Date later, base::Date earlier) {
  std::int64_t laterTicks = later.time_since_epoch().count();
  std::int64_t earlierTicks = earlier.time_since_epoch().count();
  std::int64_t difference = 0;
  using Ticks = base::Date::duration;
  if (!__builtin_sub_overflow(laterTicks, earlierTicks, &difference))
    return std::chrono::duration<double>(Ticks{difference}).count();
  return std::chrono::duration<double>(later.time_since_epoch()).count() -
         std::chrono::duration<double>(earlier.time_since_epoch()).count();
}

// The age is kept as a double throughout: a synopsis may hold any number, and a date far
// outside the clock's range must neither overflow nor crash the context writer.
std::string recencyPhraseForAge(double ageSeconds) {
  if (ageSeconds < 3600) return "within the last hour";
  if (ageSeconds < 86400) return "within the last day";
  if (ageSeconds < 604800) return "earlier this week";
  char buffer[400];  // large enough for the whole digits of any finite double
  std::snprintf(buffer, sizeof buffer, "%.0f days ago", std::trunc(ageSeconds / 86400));
  return buffer;
}

std::vector<const SynopsisScreen*> mostRecentFirst(const std::vector<SynopsisScreen>& screens) {
  std::vector<const SynopsisScreen*> ordered;
  ordered.reserve(screens.size());
  for (const auto& screen : screens) ordered.push_back(&screen);
  std::stable_sort(ordered.begin(), ordered.end(), [](const SynopsisScreen* a, const SynopsisScreen* b) {
    return a->lastTouched.value_or(0) > b->lastTouched.value_or(0);
  });
  return ordered;
}

// Screen hash to title; a later screen with the same hash wins, screens without a title are
// left out so that a transition to them reads as uncharted.
std::map<std::string, std::string> summaryIndex(const std::vector<SynopsisScreen>& screens) {
  std::map<std::string, std::string> index;
  for (const auto& screen : screens) {
    if (screen.screenHash && screen.screenSummary && !screen.screenSummary->empty())
      index[*screen.screenHash] = *screen.screenSummary;
  }
  return index;
}

void appendTransitions(std::string& block, const std::vector<SynopsisTransition>& transitions,
                       const std::map<std::string, std::string>& index) {
  std::vector<const SynopsisTransition*> ordered;
  for (const auto& transition : transitions) ordered.push_back(&transition);
  std::stable_sort(ordered.begin(), ordered.end(), [](const SynopsisTransition* a, const SynopsisTransition* b) {
    return a->lastConfirmed.value_or(0) > b->lastConfirmed.value_or(0);
  });
  if (ordered.size() > kTransitionLimit) ordered.resize(kTransitionLimit);
  for (const SynopsisTransition* transition : ordered) {
    if (!transition->actionKey) continue;  // still uses up its place among the most recent
    std::string target = "uncharted screen";
    if (transition->toScreenHash) {
      auto found = index.find(*transition->toScreenHash);
      if (found != index.end()) target = found->second;
    }
    block += "\n    ";
    block += transition->leadsToProgress ? "✓" : "↺";
    block += " " + *transition->actionKey + " → " + target + " (seen " +
             std::to_string(transition->confirmCount.value_or(1)) + "×)";
  }
}

void appendObservedActions(std::string& block, const std::vector<SynopsisObservedAction>& actions) {
  std::size_t first = actions.size() > kObservedActionLimit ? actions.size() - kObservedActionLimit : 0;
  for (std::size_t i = first; i < actions.size(); ++i) {
    if (!actions[i].action) continue;
    block += "\n    " + *actions[i].action + " → " + actions[i].outcome.value_or("");
  }
}

std::string screenBlock(const SynopsisScreen& screen, std::size_t place,
                        const std::map<std::string, std::string>& index) {
  std::string block = "• ";
  block += screen.screenSummary ? *screen.screenSummary : "Screen " + std::to_string(place);
  if (screen.transitions && !screen.transitions->empty()) appendTransitions(block, *screen.transitions, index);
  else appendObservedActions(block, screen.observedActions);
  return block;
}

}  // namespace

std::string recencyPhrase(base::Date date, base::Date now) { return recencyPhraseForAge(secondsBetween(now, date)); }

std::string recencyPhrase(base::Date date) { return recencyPhrase(date, std::chrono::system_clock::now()); }

std::optional<std::string> worldMapText(const std::vector<SynopsisScreen>& screens, base::Date now) {
  if (screens.empty()) return std::nullopt;
  auto ordered = mostRecentFirst(screens);
  auto index = summaryIndex(screens);

  std::string header = "Explored screens (most recent first)";
  if (auto touched = ordered.front()->lastTouched; touched && *touched > 0) {
    double nowSince2001 = secondsBetween(now, base::dateFromUnixSeconds(base::kReferenceDateUnixSeconds));
    header += " — map last updated " + recencyPhraseForAge(nowSince2001 - *touched) +
              "; only exploration sessions update it, so screens changed since may differ";
  }

  std::size_t budget = kCharacterBudget;
  std::string blocks;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ordered.size() && i < kScreenLimit; ++i) {
    std::string block = screenBlock(*ordered[i], i + 1, index);
    std::size_t length = base::graphemeCountUpTo(block, budget);
    if (length >= budget) break;  // this screen and every later one are dropped
    budget -= length;
    if (kept++ > 0) blocks += "\n";
    blocks += block;
  }
  if (kept == 0) return std::nullopt;
  return header + ":\n" + blocks;
}

std::optional<std::string> explorationSynopsis(std::string_view appIdentifier, base::Date now) {
  try {
    auto screens = ExplorationSynopsisStore::readScreens(appIdentifier);
    if (!screens) return std::nullopt;
    return worldMapText(*screens, now);
  } catch (const std::exception&) {
    // Out of memory on a monstrous file: the snapshot goes out without a world map.
    return std::nullopt;
  }
}

std::optional<std::string> explorationSynopsis(std::string_view appIdentifier) {
  return explorationSynopsis(appIdentifier, std::chrono::system_clock::now());
}

}  // namespace quarnel::core
