// The target grammar of ordinal prompts ("tap the 3rd item", "the last entry", "the second ad",
// "the entry with text 'Paris'") and the phrase that names the collection a prompt points into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel::automation::scroll {

struct OrdinalTarget {
  struct Number {
    std::int64_t n = 0;
    bool operator==(const Number&) const = default;
  };
  struct Containing {
    std::string text;  // letter case as written
    bool operator==(const Containing&) const = default;
  };
  struct Typed {
    std::string itemType;
    std::int64_t n = 0;
    bool operator==(const Typed&) const = default;
  };
  struct FirstOrLast {
    bool isLast = false;
    bool operator==(const FirstOrLast&) const = default;
  };
  std::variant<Number, Containing, Typed, FirstOrLast> value;
  bool operator==(const OrdinalTarget&) const = default;
};

// Word ordinals count only before one of the item types (ad, user, header, footer, sponsored,
// image, app): "the third item" names no target, "the 3rd item" does.
std::optional<OrdinalTarget> parseOrdinalTarget(std::string_view prompt);
std::optional<OrdinalTarget> parseTypedOrdinal(std::string_view text);
std::optional<std::int64_t> parseNumericOrdinal(std::string_view text);
// Never empty: "settings list" of "... in the settings list", "buttons list" of "the 3rd
// button.", else "visible <first 30 characters> list".
std::string parseCollectionDescription(std::string_view prompt);

}  // namespace quarnel::automation::scroll
