/*
 * Checks how JSON text maps to held C++ types and how held values map back to text, including the
 * places where a round trip changes the type. Most tests loop over small tables and use
 * SCOPED_TRACE to name the failing row.
 */
#include "core/any_codable.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/iso8601.hpp"
#include "core/agent_wire.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::core {
namespace {

enum class Kind { Null, Bool, Int, Double, String, List, Map };

// Compares exact types, so a held int would not count as Int; only std::int64_t does. An unknown
// type records a failure and still returns a value, because a fatal gtest assertion cannot be used
// in a function that returns one.
Kind kindOf(const std::any& value) {
  const auto& type = value.type();
  if (type == typeid(std::nullptr_t)) return Kind::Null;
  if (type == typeid(bool)) return Kind::Bool;
  if (type == typeid(std::int64_t)) return Kind::Int;
  if (type == typeid(double)) return Kind::Double;
  if (type == typeid(std::string)) return Kind::String;
  if (type == typeid(AnyCodable::List)) return Kind::List;
  if (type == typeid(AnyCodable::Map)) return Kind::Map;
  ADD_FAILURE() << "unexpected kind " << type.name();
  return Kind::Null;
}

// The large numbers mark the edges of Int: -9223372036854775808 is the lowest 64-bit value and
// still fits, while 18446744073709551615 is past the highest and turns into a Double, as 1e300
// does.
TEST(AnyCodableRead, PicksTheNarrowestKind) {
  struct Case { const char* json; Kind want; };
  for (auto [json, want] : std::vector<Case>{{"true", Kind::Bool}, {"1", Kind::Int}, {"1.5", Kind::Double},
                                             {"5.0", Kind::Int}, {"5e0", Kind::Int}, {"\"5\"", Kind::String},
                                             {"null", Kind::Null}, {"[]", Kind::List}, {"{}", Kind::Map},
                                             {"1e300", Kind::Double}, {"18446744073709551615", Kind::Double},
                                             {"-9223372036854775808", Kind::Int}}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(kindOf(AnyCodable::parse(json).value), want);
  }
  EXPECT_EQ(*AnyCodable::parse("5.0").as<std::int64_t>(), 5);
}

TEST(AnyCodableRead, ListsAndMapsHoldPlainValues) {
  auto read = AnyCodable::parse(R"([1, "a", null, {"flag": true}])");
  const auto* list = read.as<AnyCodable::List>();
  // Fatal on purpose: as() gives a null pointer when the type differs, and the lines below
  // dereference it.
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ(kindOf((*list)[0]), Kind::Int);
  EXPECT_EQ(kindOf((*list)[1]), Kind::String);
  EXPECT_EQ(kindOf((*list)[2]), Kind::Null);
  // The element is cast straight to Map; had the reader wrapped it in another AnyCodable, this
  // cast would throw.
  const auto& map = std::any_cast<const AnyCodable::Map&>((*list)[3]);
  EXPECT_TRUE(std::any_cast<bool>(map.at("flag")));
}

// Holds 7u and 0.25f, types that a read does not produce, to show that writing accepts them. The
// whole double 2.0 is written as 2, without a fraction.
TEST(AnyCodableWrite, WritesEachKindAndRoundTrips) {
  AnyCodable::Map map{{"b", true}, {"d", 2.0}, {"i", 7u}, {"s", std::string("a/b")}, {"n", nullptr},
                      {"l", AnyCodable::List{std::int64_t{1}, 0.25f}}};
  auto text = AgentWire::encode(AnyCodable(map).toJson());
  EXPECT_EQ(text, R"({"b":true,"d":2,"i":7,"l":[1,0.25],"n":null,"s":"a/b"})");
  // A held 2.0 reads back as the integer 2: whole numbers are tried as integers first.
  auto back = AnyCodable::parse(text);
  EXPECT_EQ(kindOf(back.as<AnyCodable::Map>()->at("d")), Kind::Int);
}

// The 64-bit rows cover INT64_MIN, INT64_MAX held as unsigned, and the largest unsigned value, so
// both branches of the unsigned path are taken.
TEST(AnyCodableWrite, WritesEveryIntegerWidthAsItsOwnValue) {
  struct Case { AnyCodable value; const char* want; };
  for (const auto& [value, want] : std::vector<Case>{
           {AnyCodable(std::int8_t{-128}), "-128"},
           {AnyCodable(std::uint16_t{65535}), "65535"},
           {AnyCodable(INT64_MIN), "-9223372036854775808"},
           {AnyCodable(std::uint64_t{9223372036854775807u}), "9223372036854775807"},
           // Past the signed range: the exact value, never a wrapped negative number.
           {AnyCodable(std::uint64_t{18446744073709551615u}), "18446744073709551615"}}) {
    SCOPED_TRACE(want);
    EXPECT_EQ(AgentWire::encode(value.toJson()), want);
  }
}

TEST(AnyCodableWrite, RefusesKindsOutsideJson) {
  struct Case { AnyCodable value; const char* message; };
  std::vector<Case> cases;
  cases.push_back({AnyCodable(base::dateFromUnixSeconds(0)), "Unsupported AnyCodable type: Date"});
  cases.push_back({AnyCodable('x'), "Unsupported AnyCodable type: Character"});
  AnyCodable nested;
  // Assigned to the member directly, because constructing an AnyCodable from another one would
  // copy it instead of nesting it.
  nested.value = AnyCodable(std::string("inner"));
  cases.push_back({nested, "Unsupported AnyCodable type: AnyCodable"});
  // The list itself is a valid kind; the failure comes from its element, which shows that the
  // check reaches nested values and that the name loses its template arguments.
  cases.push_back({AnyCodable(AnyCodable::List{std::any(std::vector<int>{1})}), "Unsupported AnyCodable type: vector"});
  for (const auto& [value, message] : cases) {
    SCOPED_TRACE(message);
    try {
      (void)value.toJson();
      ADD_FAILURE() << "expected an EncodingError";
    } catch (const EncodingError& error) {
      // The whole message is compared, so what() must not include the coding path.
      EXPECT_STREQ(error.what(), message);
    }
  }
}

// The second input is a run of 5000 unclosed brackets, which must end in the same error type
// rather than exhaust the stack.
TEST(AnyCodableRead, MalformedTextIsADecodingError) {
  EXPECT_THROW(AnyCodable::parse("[1,"), DecodingError);
  EXPECT_THROW(AnyCodable::parse(std::string(5000, '[')), DecodingError);
}

}  // namespace
}  // namespace quarnel::core
