// Key-by-key readers of the stored objects of the run history and the suites, over core's field
// readers in these files' words: a missing key or a value of the wrong kind throws
// core::DecodingError naming where it sits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/iso8601.hpp"
#include "base/uuid.hpp"
#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::history::stored_json {

// Counters here are ints, and the texts name them so.
struct StoredWording : core::wire::StoredFileWording {
  static constexpr std::string_view integerKind = "Int";
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
};

inline std::string pathOf(const std::string& codingPath, std::string_view key) {
  return core::wire::childPath(codingPath, key);
}

// The value under `key`, null included; a missing key is an error.
inline const nlohmann::json& required(const nlohmann::json& object, std::string_view key,
                                      const std::string& codingPath) {
  return core::wire::requiredMember<StoredWording>(object, key, codingPath);
}

// An explicit null reads as absent, as the platform's decoder treats optional keys.
inline const nlohmann::json* optionalValue(const nlohmann::json& object, std::string_view key) {
  return core::wire::presentMember(object, key);
}

[[noreturn]] inline void typeMismatch(const std::string& path, std::string_view expected) {
  core::wire::typeMismatch<StoredWording>(path, expected);
}

inline std::string asString(const nlohmann::json& value, const std::string& path) {
  return core::wire::decode<std::string, StoredWording>(value, path);
}

inline bool asBool(const nlohmann::json& value, const std::string& path) {
  return core::wire::decode<bool, StoredWording>(value, path);
}

inline double asDouble(const nlohmann::json& value, const std::string& path) {
  return core::wire::decode<double, StoredWording>(value, path);
}

// A whole number: 3 and 3.0 read, 3.5 does not.
inline int asInt(const nlohmann::json& value, const std::string& path) {
  return core::wire::decode<int, StoredWording>(value, path);
}

// Read as text first, so that a number in place of an id is "Expected to decode String".
inline base::Uuid asUuid(const nlohmann::json& value, const std::string& path) {
  auto uuid = base::Uuid::parse(asString(value, path));
  if (!uuid) throw core::DecodingError(path, "Attempted to decode UUID from invalid UUID string.");
  return *uuid;
}

inline base::Date asDate(const nlohmann::json& value, const std::string& path) {
  auto date = base::parseIso8601(asString(value, path));
  if (!date) throw core::DecodingError(path, "Expected date string to be ISO8601-formatted.");
  return *date;
}

}  // namespace quarnel::history::stored_json
