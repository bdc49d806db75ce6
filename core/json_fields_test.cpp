/*
 * Pins how the typed readers of core/json_fields.hpp take members out of a parsed document and how
 * they fail. Tables of reads run through failureOf, which turns a thrown DecodingError into a pair
 * of coding path and text, so both are compared in one step. The same readers run with their
 * default wording and with a policy type given as the second template argument. The optional,
 * lenient and whole-number readers are checked for which inputs give nothing instead of throwing.
 */
#include "core/json_fields.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace quarnel::core::wire {
namespace {

// The path and text of the DecodingError `read` throws, or "-" when it throws none.
std::pair<std::string, std::string> failureOf(const std::function<void()>& read) {
  // Catches DecodingError alone; an exception of another type escapes and GoogleTest fails the
  // test.
  try {
    read();
  } catch (const DecodingError& error) {
    return {error.codingPath(), error.what()};
  }
  // No row expects the path "-", so a read that unexpectedly succeeds fails its comparison.
  return {"-", "-"};
}

// A parent path is joined with a dot ("root" and "s" give "root.s"), an empty parent adds no
// leading dot, and a list element adds its 0-based index, as in "r.list[1]". The value 300 is of
// the right kind but over the 255 a uint8 holds, so it gets the text for a number that does not
// fit.
TEST(JsonFields, ExchangeRecordsNameThePathAndTheKindExpected) {
  const Json object = Json::parse(R"({"s": 5, "n": null, "i": 1.5, "big": 300, "list": [1, "x"], "u": "nope"})");
  struct Case { std::function<void()> read; std::string path, text; };
  for (const auto& [read, path, text] : std::vector<Case>{
           {[&] { get<std::string>(object, "s", "root"); }, "root.s", "Expected to decode String but found another kind."},
           {[&] { get<std::string>(object, "gone", ""); }, "gone", "No value associated with key \"gone\"."},
           {[&] { get<double>(object, "n", "r"); }, "r.n", "Expected a value but found null instead."},
           {[&] { get<std::int64_t>(object, "i", ""); }, "i", "Parsed JSON number does not fit."},
           {[&] { get<std::uint8_t>(object, "big", ""); }, "big", "Parsed JSON number does not fit."},
           {[&] { get<bool>(object, "s", ""); }, "s", "Expected to decode Bool but found another kind."},
           {[&] { get<std::vector<std::int32_t>>(object, "list", "r"); }, "r.list[1]", "Expected to decode Int but found another kind."},
           {[&] { get<base::Uuid>(object, "u", ""); }, "u", "Attempted to decode UUID from invalid UUID string."},
           {[&] { requireObject(Json::array(), "top"); }, "top", "Expected to decode Dictionary but found another kind."}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(failureOf(read), std::make_pair(path, text));
  }
}

// A document's own words: its texts per kind, its missing key, a null read as missing.
struct TersePolicy {
  static std::string kindMismatch(const std::string&, std::string_view kind) { return "Expected " + std::string(kind); }
  static std::string numberDoesNotFit(const std::string&) { return "Out of range"; }
  static std::string missingKey(std::string_view key) { return "Missing key \"" + std::string(key) + "\""; }
  // Fills the kind in the mismatch text: reading "s" as an integer gives "Expected Int64", where
  // the default wording says Int.
  static constexpr std::string_view integerKind = "Int64";
  static constexpr bool recordsMustBeObjects = true;
  static constexpr bool nullIsMissing = true;
};

TEST(JsonFields, AWordingPolicyGivesADocumentItsOwnTexts) {
  const Json object = Json::parse(R"({"n": null, "s": "text", "five": 5, "i": 1.5})");
  struct Case { std::function<void()> read; std::string path, text; };
  for (const auto& [read, path, text] : std::vector<Case>{
           {[&] { get<std::string, TersePolicy>(object, "n", "r"); }, "r.n", "Missing key \"n\""},
           {[&] { get<std::string, TersePolicy>(object, "gone", ""); }, "gone", "Missing key \"gone\""},
           {[&] { get<std::string, TersePolicy>(object, "five", ""); }, "five", "Expected String"},
           {[&] { get<std::int64_t, TersePolicy>(object, "s", ""); }, "s", "Expected Int64"},
           {[&] { get<std::int64_t, TersePolicy>(object, "i", ""); }, "i", "Out of range"}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(failureOf(read), std::make_pair(path, text));
  }
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // between the template arguments.
  EXPECT_EQ((getOptional<std::string, TersePolicy>(object, "n", "")), std::nullopt);
}

TEST(JsonFields, OptionalAndLenientMembers) {
  const Json object = Json::parse(R"({"n": null, "s": "x", "five": 5.0, "half": 0.5})");
  EXPECT_EQ(getOptional<std::string>(object, "n", ""), std::nullopt);
  EXPECT_EQ(getOptional<std::string>(object, "gone", ""), std::nullopt);
  EXPECT_THROW(getOptional<double>(object, "s", ""), DecodingError);  // present but of another kind
  EXPECT_EQ(lenient<double>(object, "s", ""), std::nullopt);
  // 5.0 has no fractional part and reads as the integer 5, while 0.5 below gives nothing instead
  // of being rounded.
  EXPECT_EQ(lenient<std::int64_t>(object, "five", ""), 5);
  EXPECT_EQ(lenient<std::int64_t>(object, "half", ""), std::nullopt);
  EXPECT_EQ(member(object, "n")->is_null(), true);  // null is a member; missing is not
  EXPECT_EQ(member(object, "gone"), nullptr);
}

TEST(JsonFields, WholeNumbersStayInside64Bits) {
  struct Case { const char* json; std::optional<std::int64_t> want; };
  for (auto [json, want] : std::vector<Case>{
           {"5", 5}, {"-5", -5}, {"5.0", 5}, {"5.5", std::nullopt}, {"9223372036854775807", INT64_MAX},
           {"9223372036854775808", std::nullopt}, {"-9223372036854775808.0", INT64_MIN},
           {"9223372036854775808.0", std::nullopt}, {"\"5\"", std::nullopt}, {"true", std::nullopt}}) {
    SCOPED_TRACE(json);
    // The edges are uneven for numbers written with a fraction: -2^63 is exactly a double and
    // fits, but 2^63 is also a double and is one more than INT64_MAX, so the upper bound has to be
    // exclusive.
    EXPECT_EQ(wholeNumber(Json::parse(json)), want);
  }
}

}  // namespace
}  // namespace quarnel::core::wire
