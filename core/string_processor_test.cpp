/*
 * Checks how quoted passages are found in step texts, how random placeholders are expanded, and
 * how the random strings are made up. Random output cannot be compared with a fixed text, so those
 * tests match a pattern, count distinct values or look at the set of characters that occurs.
 */
#include "core/string_processor.hpp"

#include <regex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(StringProcessorQuotes, FindsThePassageTheTextQuotes) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  // In "user's 'Edit'" the apostrophe follows a letter and so cannot open a quote. The same rule
  // leaves "Don't Allow" to the double-quote search. With both kinds present, the single-quoted
  // "A" wins wherever it stands.
  for (const auto& [text, want] : std::vector<Case>{
           {"Tap the \u2018Sign In\u2019 button", "Sign In"},
           {"Tap \u201CContinue\u201D", "Continue"},
           {"Tap the `Next` arrow", "Next"},
           {"Open the user's 'Edit' page", "Edit"},
           {"Tap \u201CDon't Allow\u201D", "Don't Allow"},
           {"Press 'A' or \u201CB\u201D", "A"},
           {"Press \u201CB\u201D or 'A'", "A"},
           {"Tap the login button", std::nullopt},
           {"Tap ''", std::nullopt},
           {"Tap \"\" then \"Go\"", " then "},  // an empty pair is no span; its closing quote opens the next
           {"Tap 'first\nsecond' or \"multi\nline\"", "multi\nline"},  // single quotes never cross a line end
           {"Tap 'first\r\nsecond'", std::nullopt},
           {"Tap 'a\u2028b'", std::nullopt},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StringProcessor::extractQuotedText(text), want);
  }
}

TEST(StringProcessorPlaceholders, ExpandWellFormedMarkersOnly) {
  struct Case {
    std::string text;
    std::string pattern;
  };
  // Markers that must stay as written appear in the pattern with their brackets escaped. The count
  // of twenty nines exceeds the signed 64-bit range, while a count of 0 is valid and leaves
  // nothing.
  for (const auto& [text, pattern] : std::vector<Case>{
           {"user_[[random(6)]]_x", "user_[A-Za-z0-9]{6}_x"},
           {"[[randomDigits(4)]]-[[randomDigits(4)]]", "[0-9]{4}-[0-9]{4}"},
           {"[[random(0)]]", ""},
           {"[[random(3)]][[randomDigits(2)]]", "[A-Za-z0-9]{3}[0-9]{2}"},
           {"plain text", "plain text"},
           {"[[Random(4)]] [[random()]] [[random( 4)]]", R"(\[\[Random\(4\)\]\] \[\[random\(\)\]\] \[\[random\( 4\)\]\])"},
           {"[[randomDigits(99999999999999999999)]]", R"(\[\[randomDigits\(99999999999999999999\)\]\])"},
       }) {
    SCOPED_TRACE(text);
    // regex_match has to cover the whole result, so a surplus or missing character fails too.
    EXPECT_TRUE(std::regex_match(StringProcessor::expandPlaceholders(text), std::regex(pattern)));
  }
}

TEST(StringProcessorPlaceholders, DrawFreshValuesEveryTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.insert(StringProcessor::expandPlaceholders("[[random(12)]]"));
  // With 62 possible characters in 12 places, a repeat among 20 draws is practically impossible
  // unless values are reused.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(StringProcessorRandom, CoversTheWholeAlphabet) {
  // Each of the 62 characters is expected about 322 times, so a missing one points to a fault and
  // not to chance. The length also forces many refills of the 256-byte pool.
  std::string letters = StringProcessor::randomAlphanumeric(20000);
  EXPECT_EQ(letters.size(), 20000u);
  EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), 62u);
  std::string digits = StringProcessor::randomDigits(2000);
  EXPECT_EQ(std::set<char>(digits.begin(), digits.end()), (std::set<char>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  EXPECT_EQ(StringProcessor::randomDigits(0), "");
}

}  // namespace
}  // namespace quarnel::core
