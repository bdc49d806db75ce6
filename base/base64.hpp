// Base64 in its two alphabets: the standard one with "=" padding, strictly, as stored and sent
// documents carry it, and the URL-safe one without padding that token payloads use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::base {

// Standard alphabet, padded to a multiple of four characters.
std::string encodeBase64(std::string_view bytes);

// Strict standard Base64: the length a multiple of four, "=" only as the last one or two
// characters, nothing else outside the alphabet (a line break or space refuses the text).
std::optional<std::string> decodeBase64(std::string_view text);

// URL-safe alphabet ("-" and "_"), no padding.
std::string encodeBase64Url(std::string_view bytes);

// URL-safe Base64 as token payloads carry it: "-" and "_" read as "+" and "/", "=" appended
// until the length is a multiple of 4, then read as standard Base64 (so the standard alphabet
// and padding already present are accepted too); anything else refuses the text.
std::optional<std::string> decodeBase64Url(std::string_view text);

}  // namespace quarnel::base
