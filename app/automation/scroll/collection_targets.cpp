#include "app/automation/scroll/collection_targets.hpp"

#include <array>
#include <utility>
#include <vector>

#include "app/automation/scroll/unicode_pattern.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {
namespace {

constexpr std::array<std::pair<const char*, std::int64_t>, 10> kOrdinalWords{{{"first", 1},
                                                                                {"second", 2},
                                                                                {"third", 3},
                                                                                {"fourth", 4},
                                                                                {"fifth", 5},
                                                                                {"sixth", 6},
                                                                                {"seventh", 7},
                                                                                {"eighth", 8},
                                                                                {"ninth", 9},
                                                                                {"tenth", 10}}};
constexpr std::array<const char*, 7> kItemTypes{"ad", "user", "header", "footer", "sponsored", "image", "app"};

std::optional<std::int64_t> readInteger(const std::string& digits) { return readDecimal(digits); }

// The groups of the first match, the whole match first; words, digits and spaces of any script.
std::optional<std::vector<std::string>> firstMatch(const std::string& text, const char* pattern) {
  return firstUnicodeMatch(text, pattern);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<OrdinalTarget> parseOrdinalTarget(std::string_view prompt) {
  const std::string t = base::lowercased(base::trimmed(prompt));
  if (contains(t, "last item") || contains(t, "last entry")) return OrdinalTarget{OrdinalTarget::FirstOrLast{true}};
  if (contains(t, "first item") || contains(t, "first entry")) return OrdinalTarget{OrdinalTarget::FirstOrLast{false}};
  if (auto typed = parseTypedOrdinal(t)) return typed;
  if (auto n = parseNumericOrdinal(t)) return OrdinalTarget{OrdinalTarget::Number{*n}};
  const std::string written(prompt);
  if (auto match = firstMatch(written, R"((?:item|entry)\s+(?:containing|with|with text)\s+['"]([^'"]+)['"])")) {
    return OrdinalTarget{OrdinalTarget::Containing{(*match)[1]}};
  }
  return std::nullopt;
}

std::optional<OrdinalTarget> parseTypedOrdinal(std::string_view text) {
  for (const auto& [word, n] : kOrdinalWords) {
    for (const char* type : kItemTypes) {
      const std::string phrase = std::string(word) + " " + type;
      if (contains(text, phrase)) return OrdinalTarget{OrdinalTarget::Typed{type, n}};
    }
  }
  auto match = firstMatch(std::string(text), R"((\d+)(?:st|nd|rd|th)\s+(\w+))");
  if (!match) return std::nullopt;
  auto n = readInteger((*match)[1]);
  if (!n) return std::nullopt;
  const std::string type = base::lowercased((*match)[2]);
  for (const char* known : kItemTypes) {
    if (type == known) return OrdinalTarget{OrdinalTarget::Typed{type, *n}};
  }
  return std::nullopt;
}

std::optional<std::int64_t> parseNumericOrdinal(std::string_view text) {
  const std::string subject(text);
  for (const char* pattern : {R"(#(\d+))", R"((\d+)(?:st|nd|rd|th)\s+\w+)", R"((\d+)(?:st|nd|rd|th))"}) {
    if (auto match = firstMatch(subject, pattern)) {
      if (auto n = readInteger((*match)[1])) return n;
    }
  }
  return std::nullopt;
}

std::string parseCollectionDescription(std::string_view prompt) {
  const std::string t = base::lowercased(prompt);
  if (auto match = firstMatch(
          t, R"((?:in|from|of)\s+(?:the\s+)?(.+?(?:list|grid|collection|bar|section|feed|chat|thread|conversation)s?))")) {
    return (*match)[1];
  }
  if (auto match = firstMatch(t, R"((?:\d+(?:st|nd|rd|th)|first|second|third|fourth|fifth|last)\s+(.+))")) {
    std::string rest(base::trimmed((*match)[1]));
    while (!rest.empty() && std::string_view(".,!?").find(rest.back()) != std::string_view::npos) rest.pop_back();
    auto endsWith = [&](std::string_view tail) { return rest.ends_with(tail); };
    if (endsWith("s") || endsWith("list") || endsWith("grid")) return rest;
    return rest + "s list";
  }
  return "visible " + std::string(base::firstGraphemes(t, 30)) + " list";
}

}  // namespace quarnel::automation::scroll
