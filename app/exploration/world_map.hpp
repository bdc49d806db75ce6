// The world map: what exploration remembers about one app across authoring sessions — the
// screens seen, the actions tried on each and where moves led — kept in one JSON file per app
// and rendered into two texts for the planner. Read strictly: a file that does not decode loads
// as an empty map and is left as it is until the first save replaces it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.hpp"

namespace quarnel::exploration {

// Dates in the file: seconds, with fraction, since 2001-01-01T00:00:00Z. Kept as read so that
// a load and a save give back the same bytes.
using ReferenceSeconds = double;
ReferenceSeconds referenceSeconds(base::Date date);

struct ObservedActionRecord {
  std::string action;
  std::string outcome;
  std::string evaluatorVerdict;
  std::string reasoning;
  std::optional<std::string> learningNote;
  ReferenceSeconds observedAt = 0;
  bool operator==(const ObservedActionRecord&) const = default;
};

struct ScreenTransition {
  std::string actionKey;
  std::string toScreenHash;
  std::int64_t confirmCount = 1;
  bool leadsToProgress = false;
  ReferenceSeconds lastConfirmed = 0;
  bool operator==(const ScreenTransition&) const = default;
};

struct SynopsisEntry {
  std::string screenHash;
  std::optional<std::string> observedOCRText;
  std::optional<std::string> screenSummary;
  std::vector<ObservedActionRecord> observedActions;
  std::vector<ScreenTransition> transitions;
  std::optional<std::string> terminalBoundaryHint;
  ReferenceSeconds lastTouched = 0;

  // The entry's lines for the planner; possibly empty.
  std::string excerptText() const;
  bool operator==(const SynopsisEntry&) const = default;
};

// Throws core::DecodingError for anything but an array of well-formed entries. `readingTime`
// stands in for a missing lastTouched.
std::vector<SynopsisEntry> decodeSynopsisEntries(std::string_view text, ReferenceSeconds readingTime);
// Compact JSON, sorted keys.
std::string encodeSynopsisEntries(const std::vector<SynopsisEntry>& entries);

// Bits that differ between the perceptual parts of two screen identities (whole hex bytes,
// 8 per byte of length difference); the largest int64 when either part cannot be read.
std::int64_t screenHashDistance(std::string_view a, std::string_view b);
// Two identities name the same screen when their distance is at most this.
inline constexpr std::int64_t kSameScreenDistance = 8;

class ExplorationSynopsisStore {
 public:
  // The launcher's limits.
  static constexpr int kDefaultMaxExcerptEntries = 8;
  static constexpr int kDefaultMaxExcerptCharacters = 8000;

  // The app's file in the shared world-map folder (created when missing). Loads the file;
  // writes nothing.
  ExplorationSynopsisStore(std::string bundleId, int maxExcerptEntries, int maxExcerptCharacters, base::Clock& clock);
  // The same with the file at `storeURL` (its folder created when missing).
  ExplorationSynopsisStore(std::string bundleId, std::filesystem::path storeURL, int maxExcerptEntries,
                           int maxExcerptCharacters, base::Clock& clock);

  const std::string& bundleId() const { return bundleId_; }
  const std::filesystem::path& storeURL() const { return storeURL_; }
  const std::vector<SynopsisEntry>& entries() const { return entries_; }
  int maxExcerptEntries() const { return maxExcerptEntries_; }
  int maxExcerptCharacters() const { return maxExcerptCharacters_; }

  // Exact match of the identity; the entry moves to the end. Rewrites the file.
  void recordObservation(const std::string& screenHash, const std::optional<std::string>& observedText,
                         const std::optional<std::string>& screenSummary,
                         const std::optional<ObservedActionRecord>& action,
                         const std::optional<std::string>& terminalBoundaryHint);
  // Nearest match of the first identity; keys compared lower-cased and trimmed. Writes nothing
  // for a blank key or an empty identity.
  void recordTransition(const std::string& fromScreenHash, const std::string& actionKey,
                        const std::string& toScreenHash, bool leadsToProgress,
                        const std::optional<std::string>& fromScreenSummary);
  std::optional<std::size_t> matchingEntryIndex(std::string_view screenHash) const;

  // The two planner texts for the screen on the device.
  std::optional<std::string> worldMapExcerpt(std::string_view screenHash) const;
  std::optional<std::string> screenSummary(std::string_view screenHash) const;

 private:
  void load();
  void save();
  ReferenceSeconds now() const { return referenceSeconds(clock_.now()); }

  std::string bundleId_;
  std::filesystem::path storeURL_;
  std::vector<SynopsisEntry> entries_;
  int maxExcerptEntries_;
  int maxExcerptCharacters_;
  base::Clock& clock_;
};

}  // namespace quarnel::exploration
