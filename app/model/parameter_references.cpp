/*
 * Finds "$name" references in a text and replaces them with values. Both public functions first
 * turn each "$$" into a placeholder without a dollar sign, then scan the result from left to
 * right. They end a name differently: parameterNames takes the whole run of name characters, while
 * substituteParameters takes the longest known name that fits. With only user known, "$username"
 * is therefore listed as username but replaced at user.
 */
#include "app/model/parameter_references.hpp"

#include <set>

namespace quarnel::model {
namespace {

// While a text is worked on, each "$$" is held as this placeholder so that the pair cannot be
// taken for the start of a reference.
constexpr std::string_view kDollarPlaceholder = "\xEF\xBF\xBF" "DOLLAR" "\xEF\xBF\xBF";

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Pairs are taken from the left: "$$$x" becomes a placeholder and "$x", while "$$$$y" becomes two
// placeholders and no reference.
std::string withPlaceholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '$') {
      out += kDollarPlaceholder;
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> parameterNames(std::string_view text) {
  if (text.find('$') == std::string_view::npos) return {};
  std::string work = withPlaceholders(text);
  std::set<std::string> names;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] != '$' || (i > 0 && work[i - 1] == '$')) continue;
    std::size_t end = i + 1;
    if (end >= work.size() || !isNameStart(work[end])) continue;
    while (end < work.size() && isNameCharacter(work[end])) ++end;
    names.emplace(work.substr(i + 1, end - i - 1));
    // The loop's own step then lands on the first character after the name, so "$a$b" gives both
    // names.
    i = end - 1;
  }
  return {names.begin(), names.end()};
}

std::string substituteParameters(std::string_view text, const ParameterValues& values) {
  if (text.find('$') == std::string_view::npos) return std::string(text);
  std::string work = withPlaceholders(text);
  std::string out;
  out.reserve(work.size());
  for (std::size_t i = 0; i < work.size();) {
    if (work.compare(i, kDollarPlaceholder.size(), kDollarPlaceholder) == 0) {
      out.push_back('$');
      i += kDollarPlaceholder.size();
      continue;
    }
    if (work[i] != '$') {
      out.push_back(work[i++]);
      continue;
    }
    // After a dollar sign at the very end, i + 1 equals the size, which compare accepts as an
    // empty rest that no name matches.
    const std::pair<const std::string, std::string>* longest = nullptr;
    for (const auto& entry : values)
      if (!entry.first.empty() && work.compare(i + 1, entry.first.size(), entry.first) == 0 &&
          (!longest || entry.first.size() > longest->first.size()))
        longest = &entry;
    if (!longest) {
      out.push_back(work[i++]);
      continue;
    }
    out += longest->second;
    i += 1 + longest->first.size();
  }
  return out;
}

}  // namespace quarnel::model
