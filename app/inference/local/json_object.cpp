/*
 * Pulls a JSON object out of free text that may wrap it in prose or code fences, and shortens text
 * by whole graphemes.
 */
#include "app/inference/internal/json_object.hpp"

#include <string>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::inference::internal {

namespace {
void removeAll(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}
}  // namespace

std::optional<nlohmann::json> extractJSONObject(std::string_view input) {
  std::string text(base::trimmed(input));
  if (text.find("```") != std::string::npos) {
    removeAll(text, "```json");
    removeAll(text, "```");
  }
  // Parsing spans the first `{` to the last `}`, so two separate objects in one text give nullopt.
  auto first = text.find('{');
  auto last = text.rfind('}');
  if (first == std::string::npos || last == std::string::npos || last < first) return std::nullopt;
  auto parsed = nlohmann::json::parse(text.substr(first, last - first + 1), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  // Invalid UTF-8 yields an empty string.
  if (!base::isValidUtf8(text)) return "";
  return std::string(base::firstGraphemes(text, count));
}

}  // namespace quarnel::inference::internal
