// Reads the old-style (OpenStep) property lists that `simctl listapps` prints: dictionaries,
// arrays, quoted and bare strings and hexadecimal data. Values become JSON (data as its hex
// text); anything malformed yields nothing.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarnel::platform::internal {

std::optional<nlohmann::json> parseOldStylePlist(std::string_view text);

}  // namespace quarnel::platform::internal
