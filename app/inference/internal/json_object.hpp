// The tolerant reading of model output both engines share: the JSON object between the first
// "{" and the last "}" of a text, after Markdown code fences are taken out.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarnel::inference::internal {

// Nothing when there are no braces in that order, the text between them is no JSON, or it is
// not an object. Never throws.
std::optional<nlohmann::json> extractJSONObject(std::string_view text);

// The first `count` characters (graphemes) of a text; the empty text when it is not UTF-8.
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace quarnel::inference::internal
