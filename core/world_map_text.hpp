// The world-map text: a short plain-text digest, for coding agents, of what exploration has
// learned about an app's screens, published in the context snapshot's "worldMap" field.
// Its layout, marks and limits are part of that snapshot's format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/iso8601.hpp"
#include "core/exploration_synopsis.hpp"

namespace quarnel::core {

// The text for the app's exploration synopsis file, or nothing when the file is missing,
// malformed, empty or its most recent screen alone would use up the whole character budget.
// `now` is the time the context is built. Reads the file once, writes nothing, never throws.
std::optional<std::string> explorationSynopsis(std::string_view appIdentifier, base::Date now);
std::optional<std::string> explorationSynopsis(std::string_view appIdentifier);  // now: the system clock

// The text for screens already read, in file order.
std::optional<std::string> worldMapText(const std::vector<SynopsisScreen>& screens, base::Date now);

// How long before `now` the date lies: "within the last hour", "within the last day",
// "earlier this week", else "<whole days> days ago". A date after `now` is within the hour.
std::string recencyPhrase(base::Date date, base::Date now);
std::string recencyPhrase(base::Date date);  // now: the system clock

}  // namespace quarnel::core
