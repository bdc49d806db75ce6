// Closed enumerations whose cases carry raw names. Each enumeration is declared once from an
// X-macro list, so its case order, raw names and `allCases` can never drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::core {

// Specialised by QUARNEL_DECLARE_ENUM for each enumeration.
template <class E>
struct EnumCases;

template <class E>
constexpr const auto& allCases() { return EnumCases<E>::cases; }

template <class E>
constexpr std::string_view rawValue(E value) { return EnumCases<E>::names[static_cast<std::size_t>(value)]; }

// Exactly a raw name, compared case-sensitively and in full.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view name) {
  for (std::size_t i = 0; i < EnumCases<E>::names.size(); ++i)
    if (EnumCases<E>::names[i] == name) return EnumCases<E>::cases[i];
  return std::nullopt;
}

// Every raw name of E in case order, joined by `separator` ("tap, input, ..."): the one way
// agent-facing texts list an enumeration's names.
template <class E>
std::string joinedRawNames(std::string_view separator) {
  std::string out;
  for (E value : allCases<E>()) {
    if (!out.empty()) out += separator;
    out += rawValue(value);
  }
  return out;
}

template <class E>
concept RawNamedEnum = requires { EnumCases<E>::names; };

}  // namespace quarnel::core

#define QUARNEL_ENUM_CASE(name) name,
#define QUARNEL_ENUM_NAME(name) #name,
#define QUARNEL_ENUM_QUALIFIED(name) Type::name,

// QUARNEL_DECLARE_ENUM(ScrollSpeed, SCROLL_SPEED_CASES) with
// #define SCROLL_SPEED_CASES(X) X(auto_) ... declares `enum class ScrollSpeed` and its cases.
// Raw names are the case names; a case whose name is a C++ keyword gets its raw name from
// QUARNEL_DECLARE_ENUM_NAMED instead.
#define QUARNEL_DECLARE_ENUM(Enum, CASES)                                         \
  enum class Enum { CASES(QUARNEL_ENUM_CASE) };                                   \
  template <>                                                                     \
  struct EnumCases<Enum> {                                                        \
    using Type = Enum;                                                            \
    static constexpr std::array cases{CASES(QUARNEL_ENUM_QUALIFIED)};             \
    static constexpr std::array<std::string_view, cases.size()> names{CASES(QUARNEL_ENUM_NAME)}; \
  };

// For enumerations with cases whose raw names are not valid C++ names (a keyword such as
// "auto"): CASES is X(caseName, "rawName").
#define QUARNEL_ENUM_CASE2(name, raw) name,
#define QUARNEL_ENUM_NAME2(name, raw) raw,
#define QUARNEL_ENUM_QUALIFIED2(name, raw) Type::name,
#define QUARNEL_DECLARE_ENUM_NAMED(Enum, CASES)                                   \
  enum class Enum { CASES(QUARNEL_ENUM_CASE2) };                                  \
  template <>                                                                     \
  struct EnumCases<Enum> {                                                        \
    using Type = Enum;                                                            \
    static constexpr std::array cases{CASES(QUARNEL_ENUM_QUALIFIED2)};            \
    static constexpr std::array<std::string_view, cases.size()> names{CASES(QUARNEL_ENUM_NAME2)}; \
  };
