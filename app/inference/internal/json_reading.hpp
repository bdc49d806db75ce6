// Strict readers of answer records: a required member that is missing, null or of the wrong
// kind fails the whole record; an optional member may be missing or null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::inference::internal {

using nlohmann::json;

// The key travels twice, as a field of the error and inside its text: fail("score", "it is
// missing") reads: The data couldn't be read because it is missing ("score"). Being noreturn, it
// lets callers use the checked value straight after the call.
[[noreturn]] inline void fail(const std::string& key, const std::string& what) {
  throw core::DecodingError(key, "The data couldn't be read because " + what + " (\"" + key + "\").");
}

// The answers' error texts, which name the key alone.
struct AnswerWording {
  // The kind is compared by exact spelling, so a name outside these five, "string" included, falls
  // through to the text about the correct format.
  static std::string kindMismatch(const std::string& key, std::string_view kind) {
    std::string what = kind == "String"       ? "it isn't a string"
                       : kind == "Bool"       ? "it isn't a Boolean"
                       : kind == "Double"     ? "it isn't a number"
                       : kind == "Int"        ? "it isn't a whole number"
                       : kind == "Array"      ? "it isn't an array"
                                              : "it isn't in the correct format";
    return "The data couldn't be read because " + what + " (\"" + key + "\").";
  }
  // A number that does not fit gets the same words as a value of the wrong kind, so the message
  // alone does not tell the two apart.
  static std::string numberDoesNotFit(const std::string& key) { return kindMismatch(key, "Int"); }
  static constexpr std::string_view integerKind = "Int";
  static constexpr bool recordsMustBeObjects = true;
};

inline const json& requireObject(const json& value, const std::string& path) {
  return core::wire::requireObject<AnswerWording>(value, path);
}

// The member under `key`; a null one counts as missing.
inline const json* member(const json& object, const std::string& key) { return core::wire::presentMember(object, key); }

// Hands out a reference, not a copy, so the object must outlive its use. A null member is reported
// as missing, because member() has already turned it into a null pointer.
inline const json& requireMember(const json& object, const std::string& key) {
  const json* value = member(object, key);
  if (!value) fail(key, "it is missing");
  return *value;
}

inline std::string readString(const json& value, const std::string& key) {
  return core::wire::decode<std::string, AnswerWording>(value, key);
}
inline bool readBool(const json& value, const std::string& key) { return core::wire::decode<bool, AnswerWording>(value, key); }
inline double readDouble(const json& value, const std::string& key) {
  return core::wire::decode<double, AnswerWording>(value, key);
}
// A whole number within 64 bits; 5.0 reads as 5, 5.5 does not read.
inline std::int64_t readInt(const json& value, const std::string& key) {
  return core::wire::decode<std::int64_t, AnswerWording>(value, key);
}

inline std::string reqString(const json& o, const std::string& k) { return readString(requireMember(o, k), k); }
inline bool reqBool(const json& o, const std::string& k) { return readBool(requireMember(o, k), k); }
inline double reqDouble(const json& o, const std::string& k) { return readDouble(requireMember(o, k), k); }
inline std::int64_t reqInt(const json& o, const std::string& k) { return readInt(requireMember(o, k), k); }

// Only absence gives nothing here. A member that is present with the wrong kind still throws, so
// optBool on {"a":"yes"} fails the record instead of answering nullopt.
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
// Every element is judged under the array's own key.
inline std::vector<std::string> readStrings(const json& value, const std::string& key) {
  // The check must come before the loop: nlohmann::json also iterates a lone value as one element
  // and an object as its values, so without it "a" would pass as a list of one string.
  if (!value.is_array()) fail(key, "it isn't an array");
  std::vector<std::string> out;
  // One unreadable element throws and discards the elements read so far. A null element goes
  // straight to readString, without the leniency member() has for null.
  for (const auto& item : value) out.push_back(readString(item, key));
  return out;
}
inline std::vector<std::int64_t> readInts(const json& value, const std::string& key) {
  if (!value.is_array()) fail(key, "it isn't an array");
  std::vector<std::int64_t> out;
  for (const auto& item : value) out.push_back(readInt(item, key));
  return out;
}
// Nothing and an empty list stay distinct: a missing or null member gives nullopt, while [] gives
// an engaged optional holding an empty vector.
inline std::optional<std::vector<std::string>> optStrings(const json& o, const std::string& k) {
  const json* v = member(o, k);
  return v ? std::optional(readStrings(*v, k)) : std::nullopt;
}

template <class T>
void putOptional(json& object, const char* key, const std::optional<T>& value) {
  // An empty optional writes no null and leaves the object as it was, including a value already
  // under the key. The target must be an object or null, which the assignment turns into an
  // object; other kinds make nlohmann::json throw.
  if (value) object[key] = *value;
}

}  // namespace quarnel::inference::internal
