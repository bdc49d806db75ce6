// Typed reading of the step model's JSON objects. A missing required key or a value of the
// wrong kind is a core::DecodingError naming where it sits; an optional key that is missing or
// null reads as nothing, while a present value of the wrong kind is still an error. Include
// only from .cpp files: it pulls in nlohmann/json.hpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/uuid.hpp"
#include "core/enum_cases.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::model::coding {

using Json = nlohmann::json;

inline std::string childPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}
inline std::string indexPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

[[noreturn]] inline void typeMismatch(const std::string& path, std::string_view expected) {
  throw core::DecodingError(path, "Expected to decode " + std::string(expected) + " but found another kind of value.");
}

inline const Json& requireObject(const Json& json, const std::string& path) {
  if (!json.is_object()) typeMismatch(path, "Dictionary");
  return json;
}

// A whole number within 64 bits, also when written with a zero fraction (5.0).
inline std::optional<std::int64_t> wholeNumber(const Json& json) {
  if (json.is_number_unsigned()) {
    auto value = json.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (json.is_number_integer()) return json.get<std::int64_t>();
  if (json.is_number_float()) {
    double value = json.get<double>();
    if (value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63) return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

template <class T>
T decode(const Json& json, const std::string& path) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) typeMismatch(path, "Bool");
    return json.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (!json.is_number()) typeMismatch(path, "Int64");
    auto value = wholeNumber(json);
    if (!value) throw core::DecodingError(path, "Parsed JSON number does not fit in Int64.");
    return *value;
  } else if constexpr (std::is_same_v<T, double>) {
    if (!json.is_number()) typeMismatch(path, "Double");
    return json.get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) typeMismatch(path, "String");
    return json.get<std::string>();
  } else if constexpr (std::is_same_v<T, base::Uuid>) {
    if (!json.is_string()) typeMismatch(path, "UUID");
    auto uuid = base::Uuid::parse(json.get_ref<const std::string&>());
    if (!uuid) throw core::DecodingError(path, "Attempted to decode UUID from invalid UUID string.");
    return *uuid;
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!json.is_object()) typeMismatch(path, "Dictionary");
    T out;
    for (const auto& [key, member] : json.items()) out.emplace(key, decode<std::string>(member, childPath(path, key)));
    return out;
  } else if constexpr (core::RawNamedEnum<T>) {
    if (!json.is_string()) typeMismatch(path, "String");
    auto value = core::fromRawValue<T>(json.get_ref<const std::string&>());
    if (!value) throw core::DecodingError(path, "Cannot initialize from invalid String value " + json.get<std::string>());
    return *value;
  } else {
    return T::fromJson(json, path);
  }
}

inline const Json* member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

template <class T>
T required(const Json& object, std::string_view key, const std::string& path) {
  const Json* value = member(object, key);
  if (!value) throw core::DecodingError(childPath(path, key), "No value associated with key \"" + std::string(key) + "\".");
  if (value->is_null()) throw core::DecodingError(childPath(path, key), "Expected a value but found null instead.");
  return decode<T>(*value, childPath(path, key));
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key, const std::string& path) {
  const Json* value = member(object, key);
  if (!value || value->is_null()) return std::nullopt;
  return decode<T>(*value, childPath(path, key));
}

// A key read leniently: nothing when missing, null or unreadable; never an error.
template <class T>
std::optional<T> lenient(const Json& object, std::string_view key, const std::string& path) {
  try {
    return optional<T>(object, key, path);
  } catch (const core::DecodingError&) {
    return std::nullopt;
  }
}

template <class Enum>
std::string raw(Enum value) {
  return std::string(core::rawValue(value));
}

inline Json stringMap(const std::map<std::string, std::string>& values) {
  Json object = Json::object();
  for (const auto& [key, value] : values) object[key] = value;
  return object;
}

}  // namespace quarnel::model::coding
