/*
 * Converts one app's world map between JSON and entries, and runs the store that learns from each
 * session. The store loads its file once, at construction, then works on the entries in memory and
 * rewrites the whole file after every recorded change. Recording an observation needs an exact
 * identity, while recording a transition and looking up a screen accept the nearest identity
 * within kSameScreenDistance bits. The two planner texts are built from the entries in memory
 * alone and change nothing. File trouble is logged rather than thrown, so a session carries on
 * with whatever the store holds.
 */
#include "app/exploration/world_map.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/exploration/internal/json_readers.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/reference_date.hpp"
#include "base/text.hpp"
#include "core/exploration_synopsis.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::exploration {
namespace {

using Json = nlohmann::json;

using internal::fail;
using internal::member;
using internal::optionalArray;
using internal::optionalString;
using internal::requiredInt64;
using internal::requiredNumber;
using internal::requiredString;
using internal::requireObject;

// `path` is the position in the document, such as "[0].observedActions[2]", and is handed to each
// reader so that an error can name the exact field. Only learningNote may be absent. A failure
// here leaves decodeSynopsisEntries as an exception, so one bad action rejects the whole map.
ObservedActionRecord decodeAction(const Json& json, const std::string& path) {
  requireObject(json, path);
  ObservedActionRecord record;
  record.action = requiredString(json, "action", path);
  record.outcome = requiredString(json, "outcome", path);
  record.evaluatorVerdict = requiredString(json, "evaluatorVerdict", path);
  record.reasoning = requiredString(json, "reasoning", path);
  record.learningNote = optionalString(json, "learningNote", path);
  record.observedAt = requiredNumber(json, "observedAt", path);
  return record;
}

// All five fields are required. The reads run in this order, so a record with several bad fields
// reports the first of them.
ScreenTransition decodeTransition(const Json& json, const std::string& path) {
  requireObject(json, path);
  ScreenTransition transition;
  transition.actionKey = requiredString(json, "actionKey", path);
  transition.toScreenHash = requiredString(json, "toScreenHash", path);
  transition.confirmCount = requiredInt64(json, "confirmCount", path);
  transition.leadsToProgress = internal::required<bool>(json, "leadsToProgress", path);
  transition.lastConfirmed = requiredNumber(json, "lastConfirmed", path);
  return transition;
}

// Keys that are not read here are ignored, and they are gone after the next save because
// encodeEntry writes known fields only.
SynopsisEntry decodeEntry(const Json& json, const std::string& path, ReferenceSeconds readingTime) {
  requireObject(json, path);
  SynopsisEntry entry;
  entry.screenHash = requiredString(json, "screenHash", path);
  entry.observedOCRText = optionalString(json, "observedOCRText", path);
  entry.screenSummary = optionalString(json, "screenSummary", path);
  // A missing list gives a null pointer and leaves the vector empty; a value of another kind
  // throws.
  if (const Json* actions = optionalArray(json, "observedActions", path))
    for (std::size_t i = 0; i < actions->size(); ++i)
      entry.observedActions.push_back(decodeAction((*actions)[i], path + ".observedActions[" + std::to_string(i) + "]"));
  if (const Json* transitions = optionalArray(json, "transitions", path))
    for (std::size_t i = 0; i < transitions->size(); ++i)
      entry.transitions.push_back(decodeTransition((*transitions)[i], path + ".transitions[" + std::to_string(i) + "]"));
  entry.terminalBoundaryHint = optionalString(json, "terminalBoundaryHint", path);
  // The substitute is the time of loading. It becomes the entry's stored date with the next save.
  entry.lastTouched = member(json, "lastTouched") ? requiredNumber(json, "lastTouched", path) : readingTime;
  return entry;
}

// Unset optionals are left out rather than written as null, while both lists are written even when
// empty. A file that lacked them therefore gains "observedActions":[] and "transitions":[] on its
// first rewrite.
Json encodeEntry(const SynopsisEntry& entry) {
  Json json = Json::object();
  json["screenHash"] = entry.screenHash;
  if (entry.observedOCRText) json["observedOCRText"] = *entry.observedOCRText;
  if (entry.screenSummary) json["screenSummary"] = *entry.screenSummary;
  Json actions = Json::array();
  for (const auto& action : entry.observedActions) {
    // The braces give a JSON object, not an array, because every element is a pair that begins
    // with a string.
    Json record = {{"action", action.action},
                   {"outcome", action.outcome},
                   {"evaluatorVerdict", action.evaluatorVerdict},
                   {"reasoning", action.reasoning},
                   {"observedAt", action.observedAt}};
    if (action.learningNote) record["learningNote"] = *action.learningNote;
    actions.push_back(std::move(record));
  }
  json["observedActions"] = std::move(actions);
  Json transitions = Json::array();
  for (const auto& transition : entry.transitions)
    transitions.push_back(Json{{"actionKey", transition.actionKey},
                               {"toScreenHash", transition.toScreenHash},
                               {"confirmCount", transition.confirmCount},
                               {"leadsToProgress", transition.leadsToProgress},
                               {"lastConfirmed", transition.lastConfirmed}});
  json["transitions"] = std::move(transitions);
  if (entry.terminalBoundaryHint) json["terminalBoundaryHint"] = *entry.terminalBoundaryHint;
  json["lastTouched"] = entry.lastTouched;
  return json;
}

// The hexadecimal perceptual part of an identity.
std::string_view perceptualPart(std::string_view identity) {
  // "x;phash:ff;color:1" gives "ff". Without the marker the whole text counts as the hexadecimal
  // part, so a bare "ff00" works too. The result is a view into the argument and lives no longer
  // than it does.
  auto start = identity.find("phash:");
  if (start == std::string_view::npos) return identity;
  // Steps over the six characters of "phash:".
  start += 6;
  auto end = identity.find(';', start);
  return identity.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty input gives an empty vector, not nullopt, so two bare "phash:" identities are at distance
// 0. An odd length or a character that is not hexadecimal makes the whole part unreadable.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view part) {
  // An even size also keeps part[i + 1] inside the text in the loop below.
  if (part.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(part.size() / 2);
  for (std::size_t i = 0; i < part.size(); i += 2) {
    int high = hexDigit(part[i]), low = hexDigit(part[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "0f" becomes 0 * 16 + 15 = 15; the largest pair, "ff", gives 255 and still fits the byte.
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// Each bound belongs to the next label: exactly 3600 seconds is already "recent". A negative age,
// as after the clock was set back, reads "just now".
std::string ageText(double elapsedSeconds) {
  if (elapsedSeconds < 3600) return "just now";
  if (elapsedSeconds < 86400) return "recent";
  if (elapsedSeconds < 604800) return "earlier this week";
  return "a while ago — may have changed";
}

}  // namespace

ReferenceSeconds referenceSeconds(base::Date date) {
  return base::secondsSinceReferenceDate(date);
}

// All or nothing: the entries are returned only when every one decodes. A parse error is rethrown
// as core::DecodingError, the one type that load() catches.
std::vector<SynopsisEntry> decodeSynopsisEntries(std::string_view text, ReferenceSeconds readingTime) {
  Json json;
  try {
    json = base::parseJson(text);
  } catch (const base::JsonParseError& error) {
    throw core::DecodingError(std::string("The world map is not JSON: ") + error.what());
  }
  if (!json.is_array()) fail("", "Expected an array of screens");
  std::vector<SynopsisEntry> entries;
  entries.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) entries.push_back(decodeEntry(json[i], "[" + std::to_string(i) + "]", readingTime));
  return entries;
}

// Entries keep their order, which matters after reloading because matchingEntryIndex settles ties
// by position.
std::string encodeSynopsisEntries(const std::vector<SynopsisEntry>& entries) {
  Json json = Json::array();
  for (const auto& entry : entries) json.push_back(encodeEntry(entry));
  return base::writeJson(json);
}

// The XOR of two bytes has a one for each differing bit: 0xff against 0xfe counts 1. Unreadable
// parts give kFar even when both texts are equal, so such an identity never matches itself. kFar
// is the top of the type, so compare it but do not add to it.
std::int64_t screenHashDistance(std::string_view a, std::string_view b) {
  constexpr auto kFar = std::numeric_limits<std::int64_t>::max();
  auto first = hexBytes(perceptualPart(a));
  auto second = hexBytes(perceptualPart(b));
  if (!first || !second) return kFar;
  const std::size_t common = std::min(first->size(), second->size());
  std::int64_t distance = 0;
  // The XOR is promoted to int, and std::popcount takes unsigned types only, hence the cast.
  for (std::size_t i = 0; i < common; ++i) distance += std::popcount(static_cast<unsigned>((*first)[i] ^ (*second)[i]));
  const std::size_t longer = std::max(first->size(), second->size());
  // "abcd" against "abcdef" shares two equal bytes and has one extra: 0 + 8 = 8, which is still
  // the same screen.
  return distance + 8 * static_cast<std::int64_t>(longer - common);
}

// Joins the lines with newlines and leaves none at the end. An entry that has only its identity
// gives an empty string.
std::string SynopsisEntry::excerptText() const {
  std::vector<std::string> lines;
  if (nonEmpty(screenSummary)) lines.push_back("Screen: " + *screenSummary);
  // The limit counts graphemes rather than bytes, so an accented letter is neither split nor
  // counted twice.
  if (nonEmpty(observedOCRText))
    lines.push_back("Visible text snippet: " + std::string(base::firstGraphemes(*observedOCRText, 160)));
  // Only presence is tested here, so a hint that is set but empty, as a loaded file may hold,
  // prints the bare label.
  if (terminalBoundaryHint) lines.push_back("Terminal boundary hint: " + *terminalBoundaryHint);
  // Of five actions the last three are shown, from index 2. The size is checked first because the
  // unsigned subtraction would wrap for a shorter list.
  const std::size_t first = observedActions.size() > 3 ? observedActions.size() - 3 : 0;
  for (std::size_t i = first; i < observedActions.size(); ++i) {
    const auto& record = observedActions[i];
    lines.push_back("  • Tried \"" + record.action + "\" → " + record.evaluatorVerdict + " (" + record.outcome + ")");
    if (nonEmpty(record.learningNote)) lines.push_back("    note: " + *record.learningNote);
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// `bundleId` is copied, not moved: the next argument reads it too, and the order in which
// arguments are evaluated is not fixed.
ExplorationSynopsisStore::ExplorationSynopsisStore(std::string bundleId, int maxExcerptEntries, int maxExcerptCharacters,
                                                   base::Clock& clock)
    : ExplorationSynopsisStore(bundleId, core::ExplorationSynopsisStore::synopsisFile(bundleId), maxExcerptEntries,
                               maxExcerptCharacters, clock) {}

// The clock is held by reference and must outlive the store.
ExplorationSynopsisStore::ExplorationSynopsisStore(std::string bundleId, std::filesystem::path storeURL,
                                                   int maxExcerptEntries, int maxExcerptCharacters, base::Clock& clock)
    : bundleId_(std::move(bundleId)),
      storeURL_(std::move(storeURL)),
      maxExcerptEntries_(maxExcerptEntries),
      maxExcerptCharacters_(maxExcerptCharacters),
      clock_(clock) {
  // A failure here surfaces as a failed save, which the session survives.
  base::ensureDirectory(storeURL_.parent_path());
  // Runs last because it needs storeURL_ for the file and clock_ for entries without a date.
  load();
}

// A missing file is the normal first run and passes without a log line. The error_code form of
// exists() does not throw; a failed check counts as missing.
void ExplorationSynopsisStore::load() {
  std::error_code error;
  if (!std::filesystem::exists(storeURL_, error)) return;
  auto text = base::readFile(storeURL_);
  if (!text) {
    base::log(base::LogLevel::warn, base::LogTag::Exploration, "WorldMap", "World map " + storeURL_.string() + " cannot be read; starting with an empty map");
    return;
  }
  try {
    // The assignment happens only after the whole text has decoded, so a failure leaves entries_
    // empty instead of half filled.
    entries_ = decodeSynopsisEntries(*text, now());
  } catch (const core::DecodingError& failure) {
    base::log(base::LogLevel::warn, base::LogTag::Exploration,
              "WorldMap", "World map " + storeURL_.string() + " does not decode (" + failure.what() + "); starting with an empty map");
  }
}

void ExplorationSynopsisStore::save() {
  // An unreadable map was loaded as empty; this save replaces it with what the store holds.
  try {
    // Writes the complete map each time. When this fails the change stays in memory, and the next
    // successful save includes it.
    base::writeFileAtomically(storeURL_, encodeSynopsisEntries(entries_));
  } catch (const Error& failure) {
    base::log(base::LogLevel::warn, base::LogTag::Exploration, "WorldMap", "World map " + storeURL_.string() + " not saved: " + failure.what());
  }
}

// Identities are compared as text, so a screen one bit away gets an entry of its own. Actions pile
// up without a limit here; excerptText is what narrows them to the last three.
void ExplorationSynopsisStore::recordObservation(const std::string& screenHash,
                                                 const std::optional<std::string>& observedText,
                                                 const std::optional<std::string>& screenSummary,
                                                 const std::optional<ObservedActionRecord>& action,
                                                 const std::optional<std::string>& terminalBoundaryHint) {
  SynopsisEntry entry;
  auto existing = std::find_if(entries_.begin(), entries_.end(), [&](const SynopsisEntry& e) { return e.screenHash == screenHash; });
  if (existing != entries_.end()) {
    // A copy, because the erase below removes the original and invalidates the iterator.
    entry = *existing;
  } else {
    entry.screenHash = screenHash;
    entry.observedOCRText = observedText;
    entry.screenSummary = screenSummary;
    entry.lastTouched = now();
  }
  // From here on a missing or empty argument means nothing new was learned, and the stored value
  // stays.
  if (nonEmpty(observedText)) entry.observedOCRText = observedText;
  if (nonEmpty(screenSummary)) entry.screenSummary = screenSummary;
  if (action) entry.observedActions.push_back(*action);
  if (nonEmpty(terminalBoundaryHint)) entry.terminalBoundaryHint = terminalBoundaryHint;
  entry.lastTouched = now();
  // Removes every entry with this identity. If a loaded file held duplicates, the first one,
  // copied above, is the one that lives on.
  std::erase_if(entries_, [&](const SynopsisEntry& e) { return e.screenHash == screenHash; });
  entries_.push_back(std::move(entry));
  save();
}

// The starting screen may be up to kSameScreenDistance bits from a stored entry; that entry then
// receives the edge and keeps its own identity and position. An unreadable identity matches
// nothing, so each call with one adds another entry.
void ExplorationSynopsisStore::recordTransition(const std::string& fromScreenHash, const std::string& actionKey,
                                                const std::string& toScreenHash, bool leadsToProgress,
                                                const std::optional<std::string>& fromScreenSummary) {
  auto normalise = [](std::string_view key) { return base::lowercased(base::trimmed(key)); };
  const std::string key = normalise(actionKey);
  // Checked before anything is touched: a key of blanks only is empty after trimming, and the map
  // and file stay as they were.
  if (key.empty() || fromScreenHash.empty() || toScreenHash.empty()) return;
  std::size_t index;
  if (auto found = matchingEntryIndex(fromScreenHash)) {
    index = *found;
  } else {
    SynopsisEntry entry;
    entry.screenHash = fromScreenHash;
    entry.screenSummary = fromScreenSummary;
    entry.lastTouched = now();
    entries_.push_back(std::move(entry));
    // An index is kept because push_back may move the entries; the reference is taken only once
    // the vector has its final size.
    index = entries_.size() - 1;
  }
  SynopsisEntry& entry = entries_[index];
  if (nonEmpty(fromScreenSummary)) entry.screenSummary = fromScreenSummary;
  entry.lastTouched = now();
  auto edge = std::find_if(entry.transitions.begin(), entry.transitions.end(),
                           [&](const ScreenTransition& t) { return normalise(t.actionKey) == key; });
  if (edge != entry.transitions.end()) {
    // A target within 8 bits confirms the edge, and the stored target stays, so later calls
    // compare with that same identity instead of drifting along. A farther one means the action
    // now leads elsewhere, and the count starts again at 1.
    if (screenHashDistance(edge->toScreenHash, toScreenHash) > kSameScreenDistance) {
      edge->toScreenHash = toScreenHash;
      edge->confirmCount = 1;
    } else if (edge->confirmCount < std::numeric_limits<std::int64_t>::max()) {
      // The guard above stops at the largest value, which a loaded file may already contain, since
      // signed overflow is undefined.
      edge->confirmCount += 1;
    }
    // The latest outcome replaces the earlier one, even when the target has not changed.
    edge->leadsToProgress = leadsToProgress;
    edge->lastConfirmed = now();
  } else {
    // The key is stored as given, because worldMapExcerpt prints it. Matching normalises both
    // sides each time.
    entry.transitions.push_back(ScreenTransition{actionKey, toScreenHash, 1, leadsToProgress, now()});
  }
  save();
}

// Linear search over all entries. The index holds only until the next recordObservation, which
// erases an entry and appends it at the end.
std::optional<std::size_t> ExplorationSynopsisStore::matchingEntryIndex(std::string_view screenHash) const {
  std::optional<std::size_t> best;
  std::int64_t bestDistance = kSameScreenDistance + 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto distance = screenHashDistance(entries_[i].screenHash, screenHash);
    // The strict comparison keeps the earliest entry on a tie: distances 3, 2, 2 give index 1.
    if (distance <= kSameScreenDistance && distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Gives nothing when no stored screen is near enough, or when the nearest one has no edges; other
// near entries are not tried.
std::optional<std::string> ExplorationSynopsisStore::worldMapExcerpt(std::string_view screenHash) const {
  auto index = matchingEntryIndex(screenHash);
  if (!index || entries_[*index].transitions.empty()) return std::nullopt;
  const SynopsisEntry& entry = entries_[*index];
  // Sorted as a copy, so the order kept in the entry and in the file does not change.
  auto edges = entry.transitions;
  // Most confirmed first, then the most recently confirmed; full ties keep their recorded order.
  std::stable_sort(edges.begin(), edges.end(), [](const ScreenTransition& a, const ScreenTransition& b) {
    if (a.confirmCount != b.confirmCount) return a.confirmCount > b.confirmCount;
    return a.lastConfirmed > b.lastConfirmed;
  });
  if (edges.size() > 8) edges.resize(8);
  // Read once so that all ages in the text refer to the same moment.
  const double current = now();
  std::string text =
      "WORLD-MAP (learned across past sessions — MAY BE STALE if the app changed; always trust the live screen if it "
      "differs). Each edge is marked ✓ led forward (made progress) or ↺ looped back (no progress / returned you) — use "
      "these to AVOID re-taking dead-end or looping actions, and to rebase onto a forward edge when you're circling:";
  text += nonEmpty(entry.screenSummary) ? "\n  You appear to be on: " + *entry.screenSummary
                                       : std::string("\n  You appear to be on a screen we've navigated before.");
  text += "\n  From here, past sessions found:";
  for (const auto& edge : edges) {
    std::string destination = "another screen";
    // The target is looked up by nearness as well, so the name may come from an entry a few bits
    // away. Without a match or a summary the general wording stays.
    if (auto target = matchingEntryIndex(edge.toScreenHash); target && nonEmpty(entries_[*target].screenSummary))
      destination = *entries_[*target].screenSummary;
    text += "\n    • \"" + edge.actionKey + "\" → " + destination + " [";
    text += edge.leadsToProgress ? "✓ led forward" : "↺ looped back / no progress";
    text += "] (";
    // Also covers zero and negative counts, which a loaded file may hold.
    text += edge.confirmCount <= 1 ? std::string("seen once") : "seen " + std::to_string(edge.confirmCount) + "×";
    text += ", " + ageText(current - edge.lastConfirmed) + ")";
  }
  return text;
}

// Unlike worldMapExcerpt, this has no distance limit: the nearest entries are described even if
// they are far away, and those with unreadable identities sort last.
std::optional<std::string> ExplorationSynopsisStore::screenSummary(std::string_view screenHash) const {
  if (entries_.empty()) return std::nullopt;
  struct Ranked {
    std::int64_t distance;
    // Points into entries_, which does not change during this call.
    const SynopsisEntry* entry;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(entries_.size());
  for (const auto& entry : entries_) ranked.push_back({screenHashDistance(entry.screenHash, screenHash), &entry});
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.entry->lastTouched > b.entry->lastTouched;
  });
  // A negative limit counts as zero, which leaves nothing to show and gives nullopt.
  const std::size_t keep = static_cast<std::size_t>(std::max(maxExcerptEntries_, 0));
  if (ranked.size() > keep) ranked.resize(keep);
  std::vector<std::string> taken;
  std::size_t total = 0;
  for (const auto& item : ranked) {
    std::string text = item.entry->excerptText();
    const std::size_t count = base::graphemeCount(text);
    // The first text is taken whatever its length. Later ones must fit, and the first that does
    // not ends the list even if a shorter one follows. With a limit of 8000, 5000 + 3000 fits and
    // 5000 + 4000 does not. The blank lines between texts are not counted.
    if (!taken.empty() && total + count > static_cast<std::size_t>(std::max(maxExcerptCharacters_, 0))) break;
    total += count;
    taken.push_back(std::move(text));
  }
  if (taken.empty()) return std::nullopt;
  std::string joined = taken.front();
  for (std::size_t i = 1; i < taken.size(); ++i) joined += "\n\n" + taken[i];
  return joined;
}

}  // namespace quarnel::exploration
