// Key-by-key readers of the stored objects of the run history and the suites: a missing key or a
// value of the wrong kind throws core::DecodingError naming where it sits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/iso8601.hpp"
#include "base/uuid.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::history::stored_json {

inline std::string pathOf(const std::string& codingPath, std::string_view key) {
  return codingPath.empty() ? std::string(key) : codingPath + "." + std::string(key);
}

inline const nlohmann::json& required(const nlohmann::json& object, std::string_view key,
                                      const std::string& codingPath) {
  auto found = object.find(key);
  if (found == object.end())
    throw core::DecodingError(pathOf(codingPath, key), "No value associated with key \"" + std::string(key) + "\"");
  return *found;
}

inline const nlohmann::json* optionalValue(const nlohmann::json& object, std::string_view key) {
  auto found = object.find(key);
  // An explicit null reads as absent, as the platform's decoder treats optional keys.
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

[[noreturn]] inline void typeMismatch(const std::string& path, std::string_view expected) {
  throw core::DecodingError(path, "Expected to decode " + std::string(expected));
}

inline std::string asString(const nlohmann::json& value, const std::string& path) {
  if (!value.is_string()) typeMismatch(path, "String");
  return value.get<std::string>();
}

inline bool asBool(const nlohmann::json& value, const std::string& path) {
  if (!value.is_boolean()) typeMismatch(path, "Bool");
  return value.get<bool>();
}

inline double asDouble(const nlohmann::json& value, const std::string& path) {
  if (!value.is_number()) typeMismatch(path, "Double");
  return value.get<double>();
}

// A whole number: 3 and 3.0 read, 3.5 does not.
inline int asInt(const nlohmann::json& value, const std::string& path) {
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number == static_cast<double>(static_cast<long long>(number))) return static_cast<int>(number);
  }
  typeMismatch(path, "Int");
}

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
