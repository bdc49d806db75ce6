/*
 * Converts between parsed JSON and a tree of std::any values. Reading recurses through readValue,
 * which picks one C++ type for each JSON kind; writing recurses through writeValue, which tests
 * the held type against the kinds it knows. Both extend a coding path on the way down, so an error
 * names the element that caused it. The two directions are not exact mirrors: writing accepts more
 * number types than reading produces.
 */
#include "core/any_codable.hpp"

#include <cxxabi.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::core {
namespace {

// An element's path grows from its parent's: key "a" at the root gives "a", and index 2 inside it
// gives "a[2]".
std::any readValue(const nlohmann::json& json, const std::string& path) {
  using T = nlohmann::json::value_t;
  switch (json.type()) {
    case T::null: return nullptr;
    case T::boolean: return json.get<bool>();
    case T::number_integer: return json.get<std::int64_t>();
    case T::number_unsigned: {
      auto value = json.get<std::uint64_t>();
      if (value <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(value);
      // Above INT64_MAX the value becomes a double and may lose low digits: 18446744073709551615
      // reads as 2^64.
      return static_cast<double>(value);
    }
    // The range test must come before the cast, since converting an out-of-range double to an
    // integer is undefined. So 5.0 becomes the integer 5, while 1e300 is whole but too large and
    // stays a double.
    case T::number_float: {
      double value = json.get<double>();
      // 2^63 itself is out of range; -2^63 is in.
      if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
          value < 9223372036854775808.0)
        return static_cast<std::int64_t>(value);
      return value;
    }
    case T::string: return json.get<std::string>();
    case T::array: {
      AnyCodable::List list;
      list.reserve(json.size());
      std::size_t index = 0;
      for (const auto& element : json) list.push_back(readValue(element, path + "[" + std::to_string(index++) + "]"));
      return list;
    }
    case T::object: {
      AnyCodable::Map map;
      for (const auto& [key, member] : json.items()) map.emplace(key, readValue(member, path.empty() ? key : path + "." + key));
      return map;
    }
    case T::binary:
    case T::discarded: break;
  }
  throw DecodingError(path, "Unsupported AnyCodable type");
}

std::string unqualifiedTypeName(const std::type_info& type) {
  // These types get fixed names; the demangler would report the character types by their C++
  // names.
  if (type == typeid(base::Date)) return "Date";
  if (type == typeid(char) || type == typeid(char32_t)) return "Character";
  if (type == typeid(AnyCodable)) return "AnyCodable";
  int status = 0;
  // The demangler allocates its result with malloc, so the pointer must be released with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop template arguments, then the namespaces.
  if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  // Template arguments have to be gone by now, or the last "::" could lie inside them. For
  // std::vector<int, std::allocator<int>> the first cut leaves "std::vector" and this one leaves
  // "vector".
  if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

template <class Int>
nlohmann::json integerJson(Int number) {
  // Written as a signed 64-bit integer; an unsigned value beyond that range keeps its exact
  // value instead of wrapping round to a negative number.
  if constexpr (std::is_unsigned_v<Int>) {
    if (static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::uint64_t>(number);
  }
  return static_cast<std::int64_t>(number);
}

// Tries the listed types in turn and stops at the first exact match, since any_cast does no
// conversions. False means no type matched and `out` is unchanged. Both long and long long are
// listed because they are distinct types even at equal width.
template <class... Ints>
bool writeInteger(const std::any& value, nlohmann::json& out) {
  return ((value.type() == typeid(Ints) ? (out = integerJson(std::any_cast<Ints>(value)), true) : false) || ...);
}

nlohmann::json writeValue(const std::any& value, const std::string& path) {
  const auto& type = value.type();
  // An empty std::any is written as null, the same rule that isNull applies.
  if (!value.has_value() || type == typeid(std::nullptr_t)) return nullptr;
  if (type == typeid(bool)) return std::any_cast<bool>(value);
  if (type == typeid(double) || type == typeid(float)) {
    double number = type == typeid(double) ? std::any_cast<double>(value) : std::any_cast<float>(value);
    // JSON has no form for NaN or infinity, so they are refused here, where the path is still
    // known.
    if (!std::isfinite(number))
      throw EncodingError(path, "Unable to encode " + std::to_string(number) + " directly in JSON.");
    return number;
  }
  nlohmann::json integer;
  // Plain char is not in this list, as it is a type distinct from signed char and unsigned char; a
  // held 'x' therefore ends in the error below.
  if (writeInteger<signed char, unsigned char, short, unsigned short, int, unsigned, long, unsigned long, long long,
                   unsigned long long>(value, integer))
    return integer;
  if (type == typeid(std::string)) return std::any_cast<const std::string&>(value);
  if (type == typeid(AnyCodable::List)) {
    nlohmann::json array = nlohmann::json::array();
    const auto& list = std::any_cast<const AnyCodable::List&>(value);
    for (std::size_t i = 0; i < list.size(); ++i) array.push_back(writeValue(list[i], path + "[" + std::to_string(i) + "]"));
    return array;
  }
  if (type == typeid(AnyCodable::Map)) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, member] : std::any_cast<const AnyCodable::Map&>(value))
      object[key] = writeValue(member, path.empty() ? key : path + "." + key);
    return object;
  }
  throw EncodingError(path, "Unsupported AnyCodable type: " + unqualifiedTypeName(type));
}

}  // namespace

AnyCodable AnyCodable::fromJson(const nlohmann::json& json, const std::string& codingPath) {
  AnyCodable result;
  result.value = readValue(json, codingPath);
  return result;
}

AnyCodable AnyCodable::parse(std::string_view text) {
  try {
    return fromJson(base::parseJson(text));
  } catch (const base::JsonParseError& error) {
    throw DecodingError("", error.what());
  }
}

nlohmann::json AnyCodable::toJson(const std::string& codingPath) const { return writeValue(value, codingPath); }

bool AnyCodable::isNull() const { return !value.has_value() || value.type() == typeid(std::nullptr_t); }

}  // namespace quarnel::core
