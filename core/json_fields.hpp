// Typed reading and writing of JSON record fields, for every module that decodes records: a
// missing required key or a value of the wrong kind is a DecodingError naming its coding path;
// an optional key that is missing or null reads as nothing; keys a record does not define are
// ignored; absent optionals are never written. The words of the errors are a policy, so that
// each kind of document keeps its own texts (the exchange records' are the default). Include
// only from .cpp files: it pulls in nlohmann/json.hpp.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"
#include "core/agent_wire.hpp"
#include "core/any_codable.hpp"
#include "core/enum_cases.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::core::wire {

using Json = nlohmann::json;

// A record type: `static T fromJson(const Json&, const std::string& codingPath)` and
// `Json toJson() const`.
template <class T>
concept Record = requires(const T& record, const Json& json, const std::string& path) {
  { T::fromJson(json, path) } -> std::same_as<T>;
  { record.toJson() } -> std::convertible_to<Json>;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

inline std::string childPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}
inline std::string indexPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// How the errors of one kind of document read: a policy with these members.
struct WireWording {  // the exchange records
  static std::string kindMismatch(const std::string& /*path*/, std::string_view kind) {
    return "Expected to decode " + std::string(kind) + " but found another kind.";
  }
  static std::string numberDoesNotFit(const std::string& /*path*/) { return "Parsed JSON number does not fit."; }
  static constexpr std::string_view integerKind = "Int";
  // Whether a record's value must be an object before its fromJson sees it.
  static constexpr bool recordsMustBeObjects = true;
};

// The terser words of the application's own stored files (cost records, run history, suites):
// the kind wanted and no more, a missing key without a full stop, a number that does not fit
// named as the integer kind, and a null where a value belongs read as a value of the wrong kind.
struct StoredFileWording {
  static std::string kindMismatch(const std::string& /*path*/, std::string_view kind) {
    return "Expected to decode " + std::string(kind);
  }
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(std::string_view key) {
    return "No value associated with key \"" + std::string(key) + "\"";
  }
  static constexpr std::string_view integerKind = "Int64";
  static constexpr bool recordsMustBeObjects = false;
  static constexpr bool nullIsKindMismatch = true;
};

template <class Wording = WireWording>
[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected) {
  throw DecodingError(path, Wording::kindMismatch(path, expected));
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

// Decodes one JSON value as T.
template <class T, class Wording = WireWording>
T decode(const Json& json, const std::string& path) {
  if constexpr (std::is_same_v<T, Json>) {
    return json;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) typeMismatch<Wording>(path, "Bool");
    return json.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    // A whole number written with a zero fraction (5.0) reads as the integer, as the peers expect.
    if (json.is_number_integer()) {
      if (json.is_number_unsigned()) {
        auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
          throw DecodingError(path, Wording::numberDoesNotFit(path));
        return static_cast<T>(value);
      }
      auto value = json.get<std::int64_t>();
      if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (value > 0 && static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        throw DecodingError(path, Wording::numberDoesNotFit(path));
      return static_cast<T>(value);
    }
    if (json.is_number_float()) {
      double value = json.get<double>();
      // The range is [min, 2^digits): both bounds are exact doubles, while max() itself rounds
      // up to 2^63 for 64 bits and stays exact (so must be included) for narrower types.
      if (value == std::trunc(value) && value >= static_cast<double>(std::numeric_limits<T>::min()) &&
          value < std::ldexp(1.0, std::numeric_limits<T>::digits))
        return static_cast<T>(value);
      throw DecodingError(path, Wording::numberDoesNotFit(path));
    }
    typeMismatch<Wording>(path, Wording::integerKind);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!json.is_number()) typeMismatch<Wording>(path, "Double");
    return json.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) typeMismatch<Wording>(path, "String");
    return json.get<std::string>();
  } else if constexpr (std::is_same_v<T, base::Date>) {
    return AgentWire::decodeDate(json, path);
  } else if constexpr (std::is_same_v<T, base::Uuid>) {
    if (!json.is_string()) typeMismatch<Wording>(path, "UUID");
    auto uuid = base::Uuid::parse(json.get_ref<const std::string&>());
    if (!uuid) throw DecodingError(path, "Attempted to decode UUID from invalid UUID string.");
    return *uuid;
  } else if constexpr (std::is_same_v<T, AnyCodable>) {
    return AnyCodable::fromJson(json, path);
  } else if constexpr (RawNamedEnum<T>) {
    if (!json.is_string()) typeMismatch<Wording>(path, "String");
    auto value = fromRawValue<T>(json.get_ref<const std::string&>());
    if (!value) throw DecodingError(path, "Cannot initialize from invalid String value " + json.get<std::string>());
    return *value;
  } else if constexpr (IsVector<T>::value) {
    if (!json.is_array()) typeMismatch<Wording>(path, "Array");
    T out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i)
      out.push_back(decode<typename T::value_type, Wording>(json[i], indexPath(path, i)));
    return out;
  } else if constexpr (IsStringMap<T>::value) {
    if (!json.is_object()) typeMismatch<Wording>(path, "Dictionary");
    T out;
    for (const auto& [key, member] : json.items())
      out.emplace(key, decode<typename T::mapped_type, Wording>(member, childPath(path, key)));
    return out;
  } else if constexpr (requires { { T::fromJson(json, path) } -> std::convertible_to<T>; }) {
    if constexpr (Wording::recordsMustBeObjects) {
      if (!json.is_object()) typeMismatch<Wording>(path, "Dictionary");
    }
    return T::fromJson(json, path);
  } else {
    static_assert(sizeof(T) == 0, "no JSON decoding for this type");
  }
}

template <class Wording = WireWording>
const Json& requireObject(const Json& json, const std::string& path) {
  if (!json.is_object()) typeMismatch<Wording>(path, "Dictionary");
  return json;
}

// The member under `key`, null included; nothing when the key is missing.
inline const Json* member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A wording may name a missing key its own way (`static std::string missingKey(std::string_view)`,
// or `missingKey(keyPath, key)` given the key's whole coding path too), read a null value as a
// value of the wrong kind (`static constexpr bool nullIsKindMismatch`) or as a missing key
// (`static constexpr bool nullIsMissing`).
template <class Wording>
std::string missingKeyText(const std::string& keyPath, std::string_view key) {
  if constexpr (requires { { Wording::missingKey(keyPath, key) } -> std::convertible_to<std::string>; })
    return Wording::missingKey(keyPath, key);
  else if constexpr (requires { { Wording::missingKey(key) } -> std::convertible_to<std::string>; })
    return Wording::missingKey(key);
  else
    return "No value associated with key \"" + std::string(key) + "\".";
}
template <class Wording>
constexpr bool nullIsKindMismatch() {
  if constexpr (requires { Wording::nullIsKindMismatch; })
    return Wording::nullIsKindMismatch;
  else
    return false;
}
template <class Wording>
constexpr bool nullIsMissing() {
  if constexpr (requires { Wording::nullIsMissing; })
    return Wording::nullIsMissing;
  else
    return false;
}

// The member under `key` as it stands, null included unless the wording reads null as missing;
// a missing key is an error. For values read in place (arrays of records, nested objects).
template <class Wording = WireWording>
const Json& requiredMember(const Json& object, std::string_view key, const std::string& path) {
  auto found = object.find(key);
  if (found == object.end() || (found->is_null() && nullIsMissing<Wording>())) {
    auto keyPath = childPath(path, key);
    throw DecodingError(keyPath, missingKeyText<Wording>(keyPath, key));
  }
  return *found;
}

// The member under `key`, or nothing when it is missing or null.
inline const Json* presentMember(const Json& object, std::string_view key) {
  const Json* found = member(object, key);
  return found && !found->is_null() ? found : nullptr;
}

// Whether `value` is an array whose elements are all objects.
inline bool isArrayOfObjects(const Json& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value)
    if (!element.is_object()) return false;
  return true;
}

// A required member: missing (or null, for non-optional kinds) is an error.
template <class T, class Wording = WireWording>
T get(const Json& object, std::string_view key, const std::string& path) {
  const Json& found = requiredMember<Wording>(object, key, path);
  if (found.is_null() && !std::is_same_v<T, AnyCodable> && !std::is_same_v<T, Json> && !nullIsKindMismatch<Wording>())
    throw DecodingError(childPath(path, key), "Expected a value but found null instead.");
  return decode<T, Wording>(found, childPath(path, key));
}

// An optional member: missing or null reads as nothing; a present value of the wrong kind is
// still an error.
template <class T, class Wording = WireWording>
std::optional<T> getOptional(const Json& object, std::string_view key, const std::string& path) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return decode<T, Wording>(*found, childPath(path, key));
}

// A member read leniently: nothing when missing, null or not readable as T; never an error.
template <class T, class Wording = WireWording>
std::optional<T> lenient(const Json& object, std::string_view key, const std::string& path) {
  try {
    return getOptional<T, Wording>(object, key, path);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// Encodes one value as JSON.
template <class T>
Json encode(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, base::Date>) {
    return AgentWire::encodeDate(value);
  } else if constexpr (std::is_same_v<T, base::Uuid>) {
    return value.string();
  } else if constexpr (std::is_same_v<T, AnyCodable>) {
    return value.toJson();
  } else if constexpr (RawNamedEnum<T>) {
    return std::string(rawValue(value));
  } else if constexpr (IsVector<T>::value) {
    Json array = Json::array();
    for (const auto& element : value) array.push_back(encode(element));
    return array;
  } else if constexpr (IsStringMap<T>::value) {
    Json object = Json::object();
    for (const auto& [key, member] : value) object[key] = encode(member);
    return object;
  } else if constexpr (Record<T>) {
    return value.toJson();
  } else {
    static_assert(sizeof(T) == 0, "no JSON encoding for this type");
  }
}

template <class T>
void put(Json& object, std::string_view key, const T& value) {
  object[std::string(key)] = encode(value);
}

// Absent optionals are left out, never written as null.
template <class T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = encode(*value);
}

// The read every exchange record shares: nothing on any failure (missing file, malformed
// text, a missing or ill-typed field).
template <class T>
std::optional<T> decodeRecord(std::string_view text) {
  try {
    auto json = AgentWire::decode(text);
    if (!json.is_object()) return std::nullopt;
    return T::fromJson(json, "");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Exchange files come from another program's folder: a FIFO, device or link planted under a
// record's name is never opened, and no record is larger than this.
inline constexpr std::size_t kMaxRecordBytes = 64u << 20;

template <class T>
std::optional<T> readRecord(const std::filesystem::path& file) {
  auto read = base::readForeignFile(file, kMaxRecordBytes);
  if (!read.bytes) return std::nullopt;
  return decodeRecord<T>(*read.bytes);
}

}  // namespace quarnel::core::wire
