// A JSON value of any kind, for free-form JSON inside records (step parameters, validation
// suggestions, JSON-RPC messages). It wraps whatever it is given; a kind outside JSON's only
// fails when written.
#pragma once

#include <any>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quarnel::core {

struct AnyCodable {
  // What a read produces. Lists and maps hold plain values (std::any of these kinds),
  // never nested AnyCodable wrappers.
  using Null = std::nullptr_t;
  using List = std::vector<std::any>;
  using Map = std::map<std::string, std::any>;

  std::any value = nullptr;

  AnyCodable() = default;
  template <class T>
  explicit AnyCodable(T held) : value(std::move(held)) {}
  explicit AnyCodable(const char* text) : value(std::string(text)) {}

  // Reads one JSON value: null, boolean, a whole number within 64 bits as std::int64_t (5.0
  // and 5e0 included), any other number as double, string, list, map. A number is never a
  // boolean. Throws DecodingError("Unsupported AnyCodable type") for nothing else JSON has.
  static AnyCodable fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  // Parses text and reads it as above; malformed text is a DecodingError too.
  static AnyCodable parse(std::string_view text);

  // Writes the held value. Any integer width writes as a 64-bit integer (an unsigned value
  // beyond its range as its exact value), float and double as a JSON number, bool as true/false. Throws EncodingError("Unsupported AnyCodable type: X")
  // for any other kind, X being its unqualified type name.
  nlohmann::json toJson(const std::string& codingPath = "") const;

  bool isNull() const;
  template <class T>
  const T* as() const { return std::any_cast<T>(&value); }
};

}  // namespace quarnel::core
