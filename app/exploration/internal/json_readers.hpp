// The field readers of the exploration records (world map, goals): a missing required key or
// a value of the wrong kind is a DecodingError naming the field's coding path; a missing or
// null optional reads as nothing. Include only from .cpp files: it pulls in nlohmann/json.hpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::exploration::internal {

using Json = nlohmann::json;

[[noreturn]] inline void fail(const std::string& path, const std::string& what) { throw core::DecodingError(path, what); }

inline const Json* member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

inline std::string requiredString(const Json& object, const char* key, const std::string& path) {
  const Json* value = member(object, key);
  if (!value) fail(core::wire::childPath(path, key), std::string("Missing key \"") + key + "\"");
  if (!value->is_string()) fail(core::wire::childPath(path, key), "Expected a string");
  return value->get<std::string>();
}

inline std::optional<std::string> optionalString(const Json& object, const char* key, const std::string& path) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) fail(core::wire::childPath(path, key), "Expected a string");
  return value->get<std::string>();
}

inline double requiredNumber(const Json& object, const char* key, const std::string& path) {
  const Json* value = member(object, key);
  if (!value) fail(core::wire::childPath(path, key), std::string("Missing key \"") + key + "\"");
  if (!value->is_number()) fail(core::wire::childPath(path, key), "Expected a number");
  return value->get<double>();
}

inline std::int64_t requiredInt64(const Json& object, const char* key, const std::string& path) {
  const Json* value = member(object, key);
  if (!value) fail(core::wire::childPath(path, key), std::string("Missing key \"") + key + "\"");
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(number);
  } else if (value->is_number_float()) {
    // A whole number written with a fraction still reads, as a JSON number decoder would.
    double number = value->get<double>();
    if (std::trunc(number) == number && number >= -9.2233720368547758e18 && number < 9.2233720368547758e18)
      return static_cast<std::int64_t>(number);
  }
  fail(core::wire::childPath(path, key), "Expected a 64-bit integer");
}

inline const Json* optionalArray(const Json& object, const char* key, const std::string& path) {
  const Json* value = member(object, key);
  if (value && !value->is_array()) fail(core::wire::childPath(path, key), "Expected an array");
  return value;
}

inline void requireObject(const Json& json, const std::string& path) {
  if (!json.is_object()) fail(path, "Expected an object");
}

}  // namespace quarnel::exploration::internal
