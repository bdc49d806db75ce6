// The one writer and reader configuration of every exchange record, so that both programs
// produce and accept byte-compatible files: compact, sorted keys, unescaped slashes, dates
// as ISO 8601 in UTC with whole seconds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"

namespace quarnel::core {

struct AgentWire {
  // The writer's layout: compact, keys sorted, "/" written as is.
  static base::JsonStyle encoder();
  // Encodes a record's JSON. Throws EncodingError for a double that is not finite.
  static std::string encode(const nlohmann::json& value);
  // Parses a record's text. Throws DecodingError for malformed or too deeply nested text.
  static nlohmann::json decode(std::string_view text);

  static std::string encodeDate(base::Date date);
  // Only the internet date-time form; anything else is a DecodingError at `codingPath`.
  static base::Date decodeDate(const nlohmann::json& value, const std::string& codingPath);

  // The write every exchange record shares: encode, then replace `file` atomically.
  // The caller ensures the folder first. Errors (EncodingError, base::FileError) pass on.
  static void writeRecord(const std::filesystem::path& file, const nlohmann::json& value,
                          base::Durability durability = base::Durability::flushed);
};

}  // namespace quarnel::core
