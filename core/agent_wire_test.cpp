/*
 * Checks the record format from both ends: the exact text that encode produces, and what the field
 * readers accept from decoded text. The cases concentrate on the borders, such as fractional
 * seconds, whole numbers written as floats, and integer limits. Refusals are expected as
 * DecodingError or EncodingError.
 */
#include "core/agent_wire.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;

// The fields go in with zeta first, so the expected text proves the sorting. The 678 ms are
// dropped, the empty optional leaves no key at all, and 50.0 is written as 50.
TEST(AgentWire, EncodesCompactSortedWithPlainSlashesAndWholeSecondDates) {
  wire::Json json = wire::Json::object();
  wire::put(json, "zeta", std::string("a/b"));
  wire::put(json, "alpha", base::Date{sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms});
  wire::putOptional(json, "missing", std::optional<int>{});
  wire::put(json, "ratio", 50.0);
  EXPECT_EQ(AgentWire::encode(json), R"({"alpha":"2026-01-02T03:04:05Z","ratio":50,"zeta":"a/b"})");
}

TEST(AgentWire, DecodesOnlyInternetDates) {
  EXPECT_EQ(AgentWire::decodeDate("2026-01-02T03:04:05Z", "at"), base::Date{sys_days{2026y / 1 / 2} + 3h + 4min + 5s});
  EXPECT_THROW(AgentWire::decodeDate("2026-01-02T03:04:05.250Z", "at"), DecodingError);
  EXPECT_THROW(AgentWire::decodeDate(12, "at"), DecodingError);
}

// Null and absent both read as an empty optional, but a present value of the wrong kind still
// throws. The number 1 does not pass as a boolean, and 5.0 passes as an int while 5.5 does not.
TEST(WireJson, ReadsFieldsWithTheRecordRules) {
  auto json = AgentWire::decode(R"({"n":5.0,"f":5.5,"s":"x","b":1,"o":null,"u":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
  EXPECT_EQ(wire::get<int>(json, "n", ""), 5);
  EXPECT_THROW(wire::get<int>(json, "f", ""), DecodingError);
  EXPECT_THROW(wire::get<bool>(json, "b", ""), DecodingError);
  EXPECT_THROW(wire::get<std::string>(json, "absent", ""), DecodingError);
  EXPECT_EQ(wire::getOptional<std::string>(json, "o", ""), std::nullopt);
  EXPECT_EQ(wire::getOptional<std::string>(json, "absent", ""), std::nullopt);
  EXPECT_THROW(wire::getOptional<std::string>(json, "n", ""), DecodingError);
  EXPECT_EQ(wire::get<base::Uuid>(json, "u", "").string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Caught by hand because the path matters here: the caller's prefix, the field name and the
  // index of the bad element must join into one string.
  try {
    wire::get<std::vector<std::string>>(AgentWire::decode(R"({"list":["a",2]})"), "list", "root");
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.codingPath(), "root.list[1]");
  }
}

// Turns a refusal into an empty optional, so that accepted and refused numbers fit in one table.
template <class T>
std::optional<T> readNumberAs(const char* text) {
  try {
    return wire::decode<T>(AgentWire::decode(text), "n");
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// Rows sit on each limit and one step past it: 255.0 fits std::uint8_t and 256 does not.
TEST(WireJson, ReadsWholeNumbersUpToTheLimitsOfEachIntegerType) {
  struct Case { const char* text; std::optional<std::int64_t> asInt32, asInt64, asUint8; };
  for (const auto& c : std::vector<Case>{
           {"2147483647.0", 2147483647, 2147483647, std::nullopt},
           {"2147483648.0", std::nullopt, 2147483648, std::nullopt},
           {"-2147483648.0", -2147483648LL, -2147483648LL, std::nullopt},
           {"-2147483649.0", std::nullopt, -2147483649LL, std::nullopt},
           {"255.0", 255, 255, 255},
           {"256", 256, 256, std::nullopt},
           {"-1.0", -1, -1, std::nullopt},
           {"9223372036854775807", std::nullopt, INT64_MAX, std::nullopt},
           {"9.223372036854775808e18", std::nullopt, std::nullopt, std::nullopt},
           {"-9.223372036854775808e18", std::nullopt, INT64_MIN, std::nullopt},
           {"1.5", std::nullopt, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readNumberAs<std::int32_t>(c.text), c.asInt32);
    EXPECT_EQ(readNumberAs<std::int64_t>(c.text), c.asInt64);
    auto asUint8 = readNumberAs<std::uint8_t>(c.text);
    // Widened to 64 bits because a std::uint8_t would print as a character in a failure message.
    EXPECT_EQ(asUint8 ? std::optional<std::int64_t>(*asUint8) : std::nullopt, c.asUint8);
  }
}

TEST(AgentWire, RefusesMalformedText) {
  EXPECT_THROW(AgentWire::decode("{\"a\":"), DecodingError);
  EXPECT_THROW(AgentWire::encode(wire::Json(std::nan(""))), EncodingError);
}

}  // namespace
}  // namespace quarnel::core
