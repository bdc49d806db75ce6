// Strict readers of answer records: a required member that is missing, null or of the wrong
// kind fails the whole record; an optional member may be missing or null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"

namespace quarnel::inference::internal {

using nlohmann::json;

[[noreturn]] inline void fail(const std::string& key, const std::string& what) {
  throw core::DecodingError(key, "The data couldn't be read because " + what + " (\"" + key + "\").");
}

inline const json& requireObject(const json& value, const std::string& path) {
  if (!value.is_object()) fail(path, "it isn't in the correct format");
  return value;
}

inline const json* member(const json& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

inline const json& requireMember(const json& object, const std::string& key) {
  const json* value = member(object, key);
  if (!value) fail(key, "it is missing");
  return *value;
}

inline std::string readString(const json& value, const std::string& key) {
  if (!value.is_string()) fail(key, "it isn't a string");
  return value.get<std::string>();
}
inline bool readBool(const json& value, const std::string& key) {
  if (!value.is_boolean()) fail(key, "it isn't a Boolean");
  return value.get<bool>();
}
inline double readDouble(const json& value, const std::string& key) {
  if (!value.is_number()) fail(key, "it isn't a number");
  return value.get<double>();
}
// A whole number; 5.0 reads as 5, 5.5 does not read.
inline std::int64_t readInt(const json& value, const std::string& key) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number == static_cast<double>(static_cast<std::int64_t>(number))) return static_cast<std::int64_t>(number);
  }
  fail(key, "it isn't a whole number");
}

inline std::string reqString(const json& o, const std::string& k) { return readString(requireMember(o, k), k); }
inline bool reqBool(const json& o, const std::string& k) { return readBool(requireMember(o, k), k); }
inline double reqDouble(const json& o, const std::string& k) { return readDouble(requireMember(o, k), k); }
inline std::int64_t reqInt(const json& o, const std::string& k) { return readInt(requireMember(o, k), k); }

inline std::optional<std::string> optString(const json& o, const std::string& k) {
  const json* v = member(o, k);
  return v ? std::optional(readString(*v, k)) : std::nullopt;
}
inline std::optional<bool> optBool(const json& o, const std::string& k) {
  const json* v = member(o, k);
  return v ? std::optional(readBool(*v, k)) : std::nullopt;
}
inline std::optional<double> optDouble(const json& o, const std::string& k) {
  const json* v = member(o, k);
  return v ? std::optional(readDouble(*v, k)) : std::nullopt;
}
inline std::optional<std::int64_t> optInt(const json& o, const std::string& k) {
  const json* v = member(o, k);
  return v ? std::optional(readInt(*v, k)) : std::nullopt;
}
inline std::vector<std::string> readStrings(const json& value, const std::string& key) {
  if (!value.is_array()) fail(key, "it isn't an array");
  std::vector<std::string> out;
  for (const auto& item : value) out.push_back(readString(item, key));
  return out;
}
inline std::vector<std::int64_t> readInts(const json& value, const std::string& key) {
  if (!value.is_array()) fail(key, "it isn't an array");
  std::vector<std::int64_t> out;
  for (const auto& item : value) out.push_back(readInt(item, key));
  return out;
}
inline std::optional<std::vector<std::string>> optStrings(const json& o, const std::string& k) {
  const json* v = member(o, k);
  return v ? std::optional(readStrings(*v, k)) : std::nullopt;
}

template <class T>
void putOptional(json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

}  // namespace quarnel::inference::internal
