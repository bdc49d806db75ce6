// Typed reading of the step model's JSON objects over core's field readers, in the model's own
// words: a missing required key or a value of the wrong kind is a core::DecodingError naming
// where it sits; an optional key that is missing or null reads as nothing, while a present
// value of the wrong kind is still an error. Include only from .cpp files: it pulls in
// nlohmann/json.hpp.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/enum_cases.hpp"
#include "core/json_fields.hpp"

namespace quarnel::model::coding {

using Json = nlohmann::json;

// The step model's error texts; its records decode their own objects.
struct Wording {
  static std::string kindMismatch(const std::string& /*path*/, std::string_view kind) {
    return "Expected to decode " + std::string(kind) + " but found another kind of value.";
  }
  static std::string numberDoesNotFit(const std::string& /*path*/) { return "Parsed JSON number does not fit in Int64."; }
  static constexpr std::string_view integerKind = "Int64";
  static constexpr bool recordsMustBeObjects = false;
};

using core::wire::childPath;
using core::wire::indexPath;
using core::wire::member;
using core::wire::wholeNumber;

[[noreturn]] inline void typeMismatch(const std::string& path, std::string_view expected) {
  core::wire::typeMismatch<Wording>(path, expected);
}

inline const Json& requireObject(const Json& json, const std::string& path) {
  return core::wire::requireObject<Wording>(json, path);
}

template <class T>
T decode(const Json& json, const std::string& path) {
  return core::wire::decode<T, Wording>(json, path);
}

template <class T>
T required(const Json& object, std::string_view key, const std::string& path) {
  return core::wire::get<T, Wording>(object, key, path);
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key, const std::string& path) {
  return core::wire::getOptional<T, Wording>(object, key, path);
}

// A key read leniently: nothing when missing, null or unreadable; never an error.
template <class T>
std::optional<T> lenient(const Json& object, std::string_view key, const std::string& path) {
  return core::wire::lenient<T, Wording>(object, key, path);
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
