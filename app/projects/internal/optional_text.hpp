// The project settings keep their paths and identifiers as optional texts.
#pragma once

#include <optional>
#include <string>

namespace quarnel::projects::internal {

// Whether an optional text holds something: an empty text is as unset as none.
inline bool isSet(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace quarnel::projects::internal
