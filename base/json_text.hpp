// The one JSON writer of the system, and a guarded parser.
// Stored bytes must match what peers and older builds wrote, so every document kind picks
// its layout here instead of relying on a library's default formatting.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace quarnel::base {

// Object keys are always written sorted (byte order); no reader depends on key order,
// and a fixed order keeps files stable across writes.
struct JsonStyle {
  // Compact: no white space at all. Pretty: one member per line, two-space indent,
  // a space on both sides of the colon ("key" : value), empty containers as "[\n\n<indent>]".
  bool pretty = false;
  // Write "/" as "\/" (some stored documents always had it so).
  bool escapeSlashes = false;
};

class JsonWriteError : public Error {
 public:
  using Error::Error;
};

class JsonParseError : public Error {
 public:
  using Error::Error;
};

// Writes `value` in `style`. Doubles are written in their shortest round-trip form with a
// whole double written without a fraction (50, not 50.0), exponents from 1e16 and below 1e-4
// as "1e+16" / "1e-05". A NaN or infinite double cannot be written: throws JsonWriteError.
std::string writeJson(const nlohmann::json& value, JsonStyle style = {});

// Receives a document's text in pieces, in order: joined, they are the text writeJson returns.
using JsonSink = std::function<void(std::string_view piece)>;

// Writes `value` as writeJson does, handing its text to `sink` in pieces of some 64 KiB (a long
// string cut among several), so that a large document is never held as text. What writeJson
// refuses throws midway, after some pieces went out: a caller that must not hand over half a
// document writes it first to a sink that only counts.
void writeJson(const nlohmann::json& value, JsonStyle style, const JsonSink& sink);

// Formats one double exactly as `writeJson` does.
std::string formatJsonDouble(double value);

// Nesting deeper than this is refused by `parseJson`: our own walkers recurse, and no
// document of ours comes near it.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses one JSON document. Throws JsonParseError with a readable reason for malformed text,
// trailing garbage or nesting deeper than kMaxJsonDepth.
nlohmann::json parseJson(std::string_view text);

// As parseJson, but nothing instead of an error.
std::optional<nlohmann::json> tryParseJson(std::string_view text);

}  // namespace quarnel::base
