// The read side of the exploration synopsis: per app, the screens that exploration has
// charted, the actions tried on each and where they led. Exploration writes the file; the
// context writer only reads it, tolerating any key being missing or of another kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::core {

// Times in the file are seconds since 2001-01-01T00:00:00Z; a value that is missing or not a
// number is kept as nothing rather than guessed.
struct SynopsisTransition {
  std::optional<std::string> actionKey;
  std::optional<std::string> toScreenHash;
  bool leadsToProgress = false;              // only a stored true counts
  std::optional<std::int64_t> confirmCount;  // only a whole number within 64 bits
  std::optional<double> lastConfirmed;
};

struct SynopsisObservedAction {
  std::optional<std::string> action;
  std::optional<std::string> outcome;
};

struct SynopsisScreen {
  std::optional<std::string> screenHash;
  std::optional<std::string> screenSummary;
  std::optional<double> lastTouched;
  // Nothing unless the stored value is an array whose every element is an object.
  std::optional<std::vector<SynopsisTransition>> transitions;
  // The objects of the stored array in file order; other elements are skipped.
  std::vector<SynopsisObservedAction> observedActions;
};

struct ExplorationSynopsisStore {
  // "explorationSynopsis" directly below the application-support base folder.
  static std::filesystem::path synopsisDirectory();
  // The app's file: the identifier with every "/" and ":" replaced by "_", plus ".json".
  // The replacement also keeps an identifier from naming a file outside the folder.
  static std::filesystem::path synopsisFile(std::string_view appIdentifier);

  // The app's screens in file order, or nothing when the file is missing, is not JSON, or is
  // not an array of objects. Never throws.
  static std::optional<std::vector<SynopsisScreen>> readScreens(std::string_view appIdentifier);
  // The same from the file's text.
  static std::optional<std::vector<SynopsisScreen>> parseScreens(std::string_view text);
};

}  // namespace quarnel::core
