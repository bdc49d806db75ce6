// How the readers of the cost files word their errors, over core's field readers: the usage
// records here and the run records of cost accounting read one file and speak alike. Include
// only from .cpp files: it pulls in nlohmann/json.hpp.
#pragma once

#include <string>
#include <string_view>

#include "core/json_fields.hpp"

namespace quarnel::inference {

using CostFileWording = core::wire::StoredFileWording;

// The cost files' error texts over core's readers.
namespace cost_file {

using Json = nlohmann::json;

[[noreturn]] inline void typeMismatch(const std::string& path, std::string_view expected) {
  core::wire::typeMismatch<CostFileWording>(path, expected);
}

inline void requireObject(const Json& json, const std::string& path) {
  if (!json.is_object()) typeMismatch(path, "Dictionary<String, Any>");
}

template <class T>
T required(const Json& object, std::string_view key, const std::string& path) {
  return core::wire::get<T, CostFileWording>(object, key, path);
}

// The member itself, for values read in place (arrays of records).
inline const Json& requiredMember(const Json& object, std::string_view key, const std::string& path) {
  return core::wire::requiredMember<CostFileWording>(object, key, path);
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key, const std::string& path) {
  return core::wire::getOptional<T, CostFileWording>(object, key, path);
}

// A UUID written as text; a value that is no text is reported as such.
inline base::Uuid uuidFrom(const std::string& text, const std::string& path) {
  auto uuid = base::Uuid::parse(text);
  if (!uuid) throw core::DecodingError(path, "Attempted to decode UUID from invalid UUID string.");
  return *uuid;
}

inline base::Date dateFrom(const std::string& text, const std::string& path) {
  auto date = base::parseIso8601(text);
  if (!date) throw core::DecodingError(path, "Expected date string to be ISO8601-formatted.");
  return *date;
}

using core::wire::childPath;

}  // namespace cost_file

}  // namespace quarnel::inference
