/*
 * Runs the writer and parser on small documents with known texts, then holds the streaming
 * functions to them: the whole parse or the whole string is the reference for what arrives in
 * elements or pieces. Tables of cases drive several loops, with a trace that names the failing
 * case. The streaming readers are fed the same text from memory and from a stream, and the sink
 * tests use a document built in code to outgrow a single piece.
 */
#include "base/json_text.hpp"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_streaming.hpp"

namespace quarnel::base {
namespace {

TEST(FormatJsonDouble, WritesTheShortestFormThePeersWrite) {
  struct Case { double value; const char* want; };
  for (auto [value, want] : std::vector<Case>{
           {50.0, "50"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
           {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1e15, "1000000000000000"}, {1e16, "1e+16"},
           {123456789.125, "123456789.125"}, {1.5e300, "1.5e+300"}, {0.0, "0"}, {5e-324, "5e-324"}}) {
    SCOPED_TRACE(want);
    EXPECT_EQ(formatJsonDouble(value), want);
  }
}

TEST(FormatJsonDouble, RefusesNonFiniteNumbers) {
  EXPECT_THROW(formatJsonDouble(std::nan("")), JsonWriteError);
  // The infinity is a member's value, so the refusal has to come out of the walk through the
  // object too.
  EXPECT_THROW(writeJson(nlohmann::json{{"a", std::numeric_limits<double>::infinity()}}), JsonWriteError);
}

TEST(WriteJson, CompactSortsKeysAndLeavesSlashesAlone) {
  // The raw string leaves the escapes to the parser, so the value holds a real control byte, line
  // feed, quote and backslash for the writer to escape again. 2.0 is read as a double and written
  // as 2.
  auto value = nlohmann::json::parse(R"({"b":[1,2.0,"a/b"],"a":{"z":null,"y":true},"c":"\u0001\n\"\\"})");
  EXPECT_EQ(writeJson(value), R"({"a":{"y":true,"z":null},"b":[1,2,"a/b"],"c":"\u0001\n\"\\"})");
  EXPECT_EQ(writeJson(value, {.pretty = false, .escapeSlashes = true}),
            R"({"a":{"y":true,"z":null},"b":[1,2,"a\/b"],"c":"\u0001\n\"\\"})");
}

TEST(WriteJson, PrettyUsesSpacedColonsAndTwoSpaceIndent) {
  auto value = nlohmann::json::parse(R"({"name":"x","list":[1,{"k":"v"}],"empty":[],"none":{}})");
  EXPECT_EQ(writeJson(value, {.pretty = true}),
            "{\n"
            "  \"empty\" : [\n\n  ],\n"
            "  \"list\" : [\n    1,\n    {\n      \"k\" : \"v\"\n    }\n  ],\n"
            "  \"name\" : \"x\",\n"
            "  \"none\" : {\n\n  }\n"
            "}");
}

TEST(WriteJson, KeepsUnicodeAsUtf8) {
  EXPECT_EQ(writeJson(nlohmann::json("caf\xC3\xA9 \xF0\x9F\x98\x80")), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
}

TEST(WriteJson, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
  struct Case { std::string in; std::string want; };
  // A byte that fits no valid sequence gets its own U+FFFD: ED A0 80 gives three, since A0 may not
  // follow ED. The first literal is split because the hex escape would otherwise take the b as
  // another digit.
  for (const auto& [in, want] : std::vector<Case>{
           {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},            // stray byte
           {"\xC3", "\"\xEF\xBF\xBD\""},                // cut short
           {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong slash
           {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
           {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""}}) {  // U+10FFFF is fine
    EXPECT_EQ(writeJson(nlohmann::json(in)), want);
    // The library's parser rejects strings that are not valid UTF-8, so reading the output back
    // shows that no broken byte was left in it.
    EXPECT_TRUE(tryParseJson(writeJson(nlohmann::json(in))).has_value());
  }
}

TEST(ParseJson, RefusesMalformedAndTooDeepDocuments) {
  EXPECT_THROW(parseJson("{"), JsonParseError);
  EXPECT_THROW(parseJson("{} x"), JsonParseError);
  // 257 levels are one too many, while the 256 of the next check still pass: the limit itself is
  // allowed.
  EXPECT_THROW(parseJson(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')), JsonParseError);
  EXPECT_NO_THROW(parseJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
  EXPECT_FALSE(tryParseJson(std::string(100000, '[')).has_value());
  EXPECT_EQ(tryParseJson("[1]")->size(), 1u);
  // Brackets inside strings, escaped quotes among them, are text, not nesting.
  const std::string brackets(kMaxJsonDepth + 1, '[');
  // The first string opens with an escaped quote. A depth count that took it for the string's end
  // would count the 257 brackets after it and refuse a text whose real depth is two.
  EXPECT_EQ(parseJson("[\"\\\"" + brackets + "\", {\"k\": \"}" + brackets + "\"}]").size(), 2u);
  // Here the string holds just the escaped quote and does end, so the brackets after it count, on
  // top of the outer one.
  EXPECT_THROW(parseJson("[\"\\\"\"," + brackets + std::string(kMaxJsonDepth + 1, ']') + "]"), JsonParseError);
}

// The streamed array's elements arrive one by one, in order, and the rest of the document is
// what the whole parse gives; anything else comes back as parseJson reads it.
TEST(ParseJsonStreamingArray, HandsOverTheElementsAndKeepsTheRest) {
  struct Case {
    const char* text;
    std::vector<const char*> elements;
    const char* rest;
  };
  // Only an array directly under the key in the outermost object is streamed, and an empty one
  // stays in its place. The items inside z remains in the rest, as does one that holds an object
  // or text.
  for (const auto& [text, elements, rest] : std::vector<Case>{
           {R"({"a":1,"items":[{"x":[1,{"y":2}]},3,"s",null,[]],"z":{"items":[4]}})",
            {R"({"x":[1,{"y":2}]})", "3", R"("s")", "null", "[]"},
            R"({"a":1,"items":[],"z":{"items":[4]}})"},
           {R"({"items":[]})", {}, R"({"items":[]})"},
           {R"({"items":{"a":[1]}})", {}, R"({"items":{"a":[1]}})"},
           {R"({"items":"text"})", {}, R"({"items":"text"})"},
           {R"([{"items":[1]}])", {}, R"([{"items":[1]}])"},
           {R"({"other":[1,2]})", {}, R"({"other":[1,2]})"},
           {"5", {}, "5"}}) {
    SCOPED_TRACE(text);
    std::vector<std::string> seen;
    auto document = parseJsonStreamingArray(text, "items", [&](nlohmann::json&& element) { seen.push_back(element.dump()); });
    EXPECT_EQ(seen, std::vector<std::string>(elements.begin(), elements.end()));
    EXPECT_EQ(document, nlohmann::json::parse(rest));
    // Without a callback the elements are dropped and the rest is the same.
    EXPECT_EQ(parseJsonStreamingArray(text, "items"), nlohmann::json::parse(rest));
    std::istringstream stream(text);
    seen.clear();
    document = parseJsonStreamingArray(stream, "items", [&](nlohmann::json&& element) { seen.push_back(element.dump()); });
    EXPECT_EQ(seen, std::vector<std::string>(elements.begin(), elements.end()));
    EXPECT_EQ(document, nlohmann::json::parse(rest));
  }
}

TEST(ParseJsonStreamingArray, RefusesWhatParseJsonRefuses) {
  // The last text puts 256 arrays inside an object, 257 levels in all, so the levels around the
  // streamed array have to count too.
  for (const std::string& text : {std::string(R"({"items":[1,)"), std::string(R"({"items":[{"a":}]})"),
                                  std::string(R"({"items":[]} x)"), std::string("{"),
                                  "{\"items\":" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "}"}) {
    SCOPED_TRACE(text);
    std::string parsed;
    try {
      parseJson(text);
    } catch (const JsonParseError& error) {
      parsed = error.what();
    }
    // If parseJson accepted the text, there would be no reason to compare the streaming errors
    // with.
    EXPECT_FALSE(parsed.empty());
    try {
      parseJsonStreamingArray(text, "items", [](nlohmann::json&&) {});
      ADD_FAILURE() << "read";
    } catch (const JsonParseError& error) {
      EXPECT_EQ(error.what(), parsed);
    }
    std::istringstream stream(text);
    try {
      parseJsonStreamingArray(stream, "items", [](nlohmann::json&&) {});
      ADD_FAILURE() << "read from a stream";
    } catch (const JsonParseError& error) {
      EXPECT_EQ(error.what(), parsed);
    }
  }
}

// An element read from a stream and handed over in pieces has the bytes the writer gives it held
// whole; where the writer would have to sort or drop a key, it says it cannot.
TEST(WriteJsonArrayElement, WritesTheElementAsTheWriterDoes) {
  const std::string text =
      R"({"a":[9],"items":[{"x":1},{"a":"s/t","b":[1.0,-0,2.5e-7,{"c":null,"d":[]}],"e":{},"f":"\u00e9\n\"q\""},7,"w",)"
      R"([[],{"k":true}],{"b":1,"a":2},{"a":1,"a":2},{"z":{"y":1,"x":2}}],"z":{"items":[5]}})";
  const auto whole = nlohmann::json::parse(text);
  struct Case {
    std::size_t index;
    bool writes;
  };
  for (bool escapeSlashes : {false, true}) {
    // Elements 5 and 7 have keys out of order, 7 one level down; 6 has the same key twice; 8 is
    // one past the last element.
    for (auto [index, writes] : std::vector<Case>{{0, true}, {1, true}, {2, true}, {3, true}, {4, true},
                                                   {5, false}, {6, false}, {7, false}, {8, false}}) {
      SCOPED_TRACE(std::to_string(index) + (escapeSlashes ? " escaped" : ""));
      std::istringstream input(text);
      std::string streamed = "head:";
      EXPECT_EQ(writeJsonArrayElement(input, "items", index, escapeSlashes, [&](std::string_view piece) { streamed += piece; }),
                writes);
      // Bytes are compared only for an element that was written; what a refused one may have
      // handed out first is not checked.
      if (writes) EXPECT_EQ(streamed, "head:" + writeJson(whole.at("items").at(index), {.escapeSlashes = escapeSlashes}));
    }
  }
  for (const char* elsewhere : {R"({"other":[1]})", R"([{"items":[1]}])"}) {
    SCOPED_TRACE(elsewhere);
    std::istringstream other(elsewhere);
    std::string handed;
    EXPECT_FALSE(writeJsonArrayElement(other, "items", 0, false, [&](std::string_view piece) { handed += piece; }));
    EXPECT_TRUE(handed.empty());
  }
}

// Text that crosses the pieces' edges everywhere: escapes, slashes, multi-byte and broken
// UTF-8 in a string far longer than a piece, and containers of many small members.
nlohmann::json largeDocument() {
  std::string text;
  // Seven is tested first, so 77 takes the first form and 11 the second, whose C3 lacks its
  // continuation byte. The text comes to some 216,000 bytes, more than three times 64 KiB.
  for (int i = 0; i < 40000; ++i) text += i % 7 == 0 ? "a/\"\n\u00e9\xE2\x82\xAC" : i % 11 == 0 ? "\xC3x\x01" : "word ";
  nlohmann::json numbers = nlohmann::json::array();
  // Every third number is a double, and some of those are whole: 3 gives 0.75, but 12 gives 3.0,
  // written as 3.
  for (int i = 0; i < 30000; ++i) numbers.push_back(i % 3 == 0 ? nlohmann::json(i * 0.25) : nlohmann::json(-i));
  return {{"text", text}, {"numbers", numbers}, {"nested", {{"list", {text, {{"k/", nullptr}}}}, {"empty", nlohmann::json::object()}}}};
}

std::vector<std::string> piecesOf(const nlohmann::json& value, JsonStyle style) {
  std::vector<std::string> pieces;
  writeJson(value, style, [&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

// The sink form gives the string form's bytes in pieces that stay small, a long string cut
// among several of them.
TEST(WriteJsonToSink, HandsOverTheStringFormsBytesInBoundedPieces) {
  const auto large = largeDocument();
  for (const JsonStyle style : {JsonStyle{}, JsonStyle{.escapeSlashes = true}, JsonStyle{.pretty = true, .escapeSlashes = true}}) {
    SCOPED_TRACE(std::to_string(style.pretty) + std::to_string(style.escapeSlashes));
    const std::string whole = writeJson(large, style);
    const auto pieces = piecesOf(large, style);
    ASSERT_GT(pieces.size(), 4u);
    std::string joined;
    for (const auto& piece : pieces) {
      EXPECT_FALSE(piece.empty());
      EXPECT_LE(piece.size(), 66 * 1024u);  // a chunk and at most one run of plain bytes
      joined += piece;
    }
    EXPECT_EQ(joined, whole);
  }
  // A document smaller than a piece must still go out, as exactly one piece, even when it is a
  // bare null.
  for (const auto& small : {nlohmann::json(nullptr), nlohmann::json("a/b"), nlohmann::json::array(), nlohmann::json{{"k", 1.5}}}) {
    const auto pieces = piecesOf(small, {.escapeSlashes = true});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], writeJson(small, {.escapeSlashes = true}));
  }
  nlohmann::json refused = {{"a", std::nan("")}};
  EXPECT_THROW(piecesOf(refused, {}), JsonWriteError);
}

}  // namespace
}  // namespace quarnel::base
