// The field readers of the exploration records (world map, goals), over core's field readers
// in the exploration records' words: a missing required key or a value of the wrong kind is a
// DecodingError naming the field's coding path; a missing or null optional reads as nothing,
// and a null required one as missing. Include only from .cpp files: it pulls in
// nlohmann/json.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::exploration::internal {

using Json = nlohmann::json;

struct ExplorationWording {
  static std::string kindMismatch(const std::string& /*path*/, std::string_view kind) {
    if (kind == "String") return "Expected a string";
    if (kind == "Double") return "Expected a number";
    if (kind == integerKind) return "Expected a 64-bit integer";
    if (kind == "Bool") return "Expected a boolean";
    if (kind == "Array") return "Expected an array";
    if (kind == "Dictionary") return "Expected an object";
    return "Expected " + std::string(kind);
  }
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(std::string_view key) { return "Missing key \"" + std::string(key) + "\""; }
  static constexpr std::string_view integerKind = "Int64";
  static constexpr bool recordsMustBeObjects = true;
  static constexpr bool nullIsMissing = true;
};

[[noreturn]] inline void fail(const std::string& path, const std::string& what) { throw core::DecodingError(path, what); }

// The member under `key`; a null one counts as missing.
inline const Json* member(const Json& object, const char* key) { return core::wire::presentMember(object, key); }

template <class T>
T required(const Json& object, const char* key, const std::string& path) {
  return core::wire::get<T, ExplorationWording>(object, key, path);
}

inline std::string requiredString(const Json& object, const char* key, const std::string& path) {
  return required<std::string>(object, key, path);
}

inline std::optional<std::string> optionalString(const Json& object, const char* key, const std::string& path) {
  return core::wire::getOptional<std::string, ExplorationWording>(object, key, path);
}

inline double requiredNumber(const Json& object, const char* key, const std::string& path) {
  return required<double>(object, key, path);
}

// A whole number within 64 bits, also when written with a zero fraction.
inline std::int64_t requiredInt64(const Json& object, const char* key, const std::string& path) {
  return required<std::int64_t>(object, key, path);
}

inline const Json* optionalArray(const Json& object, const char* key, const std::string& path) {
  const Json* value = member(object, key);
  if (value && !value->is_array()) core::wire::typeMismatch<ExplorationWording>(core::wire::childPath(path, key), "Array");
  return value;
}

inline void requireObject(const Json& json, const std::string& path) {
  core::wire::requireObject<ExplorationWording>(json, path);
}

}  // namespace quarnel::exploration::internal
