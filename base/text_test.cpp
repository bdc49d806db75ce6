/*
 * Checks case mapping, name order and matching, trimming, graphemes, NFC and line splitting,
 * mostly by walking tables of inputs and expected results. A failing row names its input, so a new
 * case usually needs just one more row. Many strings are spelled as UTF-8 bytes, because composed
 * and decomposed forms look alike in an editor.
 */
#include "base/text.hpp"
#include "base/collation.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/lines.hpp"

namespace quarnel::base {
namespace {

// Mapping can change the byte length either way: "İ" lowers to "i" plus a combining dot above (CC
// 87), and the three-byte Kelvin sign lowers to the single byte "k".
TEST(CaseMapping, FollowsUnicodesFullRulesInEveryLocale) {
  struct Case { std::string_view text, lower, upper; };
  for (auto [text, lower, upper] : std::vector<Case>{
           {"Hello World", "hello world", "HELLO WORLD"},
           {"Straße", "straße", "STRASSE"},                        // ß upper-cases to two letters
           {"İstanbul", "i\xCC\x87stanbul", "İSTANBUL"},           // root locale, not Turkish
           {"ΟΔΟΣ", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "ΟΔΟΣ"},  // a final sigma lowers to ς
           {"\xE2\x84\xAA", "k", "\xE2\x84\xAA"},                  // the Kelvin sign lowers to ASCII
           {"", "", ""}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(lowercased(text), lower);
    EXPECT_EQ(uppercased(text), upper);
  }
}

TEST(CaseMapping, LeavesBytesThatAreNotUtf8AsTheyWere) {
  // The literal is split because a hex escape takes as many hex digits as follow: "\xFFC" would be
  // read as one escape.
  const std::string broken = "AB\xFF" "C";
  EXPECT_EQ(lowercased(broken), broken);
  EXPECT_EQ(uppercased(broken), broken);
  EXPECT_EQ(nfc(broken), broken);
}

TEST(CaseMapping, AsciiLoweringKeepsEveryOtherByte) {
  // "ÄÖ" has lower-case forms but stays as it is, which sets this apart from lowercased.
  EXPECT_EQ(lowercasedAscii("Booted ÄÖ \xFF XCode"), "booted ÄÖ \xFF xcode");
}

// The false rows mark the limits: a trailing space and an accent still count. "ǅ" is the
// title-case form of "ǆ", so both fold to the same character.
TEST(EqualIgnoringCase, FoldsCaseFully) {
  struct Case { std::string_view a, b; bool equal; };
  for (auto [a, b, equal] : std::vector<Case>{
           {"Submit", "SUBMIT", true}, {"Straße", "STRASSE", true}, {"ǅ", "ǆ", true},
           {"Submit", "Submit ", false}, {"é", "e", false}, {"", "", true}}) {
    SCOPED_TRACE(std::string(a) + " / " + std::string(b));
    EXPECT_EQ(equalIgnoringCase(a, b), equal);
  }
}

// The order of names in a list: accents sort with their letter, case is ignored, and names
// equal but for case are neither before the other.
TEST(LocalizedCaseInsensitiveLess, OrdersNamesAsTheLocalesCollationDoes) {
  // A byte-wise sort would give Banana, Zoo, apple, eclair, zebra, Émile: capitals first and the
  // accented letter last.
  std::vector<std::string> names{"zebra", "Émile", "apple", "Banana", "eclair", "Zoo"};
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return localizedCaseInsensitiveLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "eclair", "Émile", "zebra", "Zoo"}));
  // False both ways round makes the two names equivalent, so a stable sort leaves them in the
  // order they came.
  EXPECT_FALSE(localizedCaseInsensitiveLess("Shop", "shop"));
  EXPECT_FALSE(localizedCaseInsensitiveLess("shop", "Shop"));
}

// Names match without regard to case as the user's locale has it, composed alike.
TEST(SameNameInLocale, MatchesIgnoringCaseAsTheLocaleHasIt) {
  // Turkish and Azerbaijani pair "i" with "İ" and "ı" with "I", so "istanbul" matches "Istanbul"
  // in English but not in Turkish. The "Café" row sets a composed é against E plus a combining
  // accent.
  const struct {
    const char *a, *b, *language;
    bool same;
  } cases[] = {
      {"istanbul", "Istanbul", "en", true},       {"istanbul", "Istanbul", "tr", false},
      {"istanbul", "\u0130stanbul", "tr", true},  {"\u0131rmak", "Irmak", "az", true},
      {"Caf\u00e9", "CAFE\u0301", "en", true},     {"Stra\u00dfe", "STRASSE", "en", true},
      {"Shop", "Shops", "en", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameNameInLocale(c.a, c.b, c.language), c.same) << c.a << " " << c.b << " " << c.language;
}

// Trimming stops at the first character outside the set, even if members of the set lie behind it.
// With `whitespace`, the outer line feeds of "\n \tx\t \n" therefore shield the tabs and spaces,
// and nothing is removed.
TEST(Trimmed, RemovesEachSetAtBothEndsOnly) {
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", lineSeparator = "\xE2\x80\xA8";
  struct Case { std::string text; TrimSet set; std::string want; };
  for (const auto& [text, set, want] : std::vector<Case>{
           {" \t a b \r\n", TrimSet::whitespaceAndNewlines, "a b"},
           {nbsp + ideographic + "x" + lineSeparator, TrimSet::whitespaceAndNewlines, "x"},
           {"\n \tx\t \n", TrimSet::whitespace, "\n \tx\t \n"},
           {" \t" + nbsp + "x\n" + ideographic, TrimSet::whitespace, "x\n"},
           {nbsp + " x \v\f", TrimSet::asciiWhitespace, nbsp + " x"},
           {" \xFF ", TrimSet::whitespaceAndNewlines, "\xFF"},      // undecodable bytes stay
           {" \t\n", TrimSet::asciiWhitespace, ""},
           {"", TrimSet::whitespace, ""}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(trimmed(text, set), want);
  }
  EXPECT_EQ(trimmedBytes("\"'value'\"", "\"'"), "value");
  EXPECT_EQ(trimmedBytes("\"\"", "\""), "");
}

TEST(Graphemes, CountAndCutWhatAReaderSeesAsOneCharacter) {
  const std::string eAcute = "e\xCC\x81";                       // e + combining acute
  // Regional indicators pair up from the left, so two flags in a row, four scalars, count as 2 and
  // not 1 or 4.
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D, E
  // Three emoji of 4 bytes held together by two zero-width joiners of 3 bytes: 18 bytes that count
  // as one character.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  struct Case { std::string text; std::size_t count; };
  for (const auto& [text, count] : std::vector<Case>{
           {"", 0}, {"abc", 3}, {eAcute + "t" + eAcute, 3}, {flag + flag, 2}, {family, 1},
           {"\r\n", 1}, {"a\xFF" "b", 3}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(graphemeCount(text), count);
    EXPECT_EQ(graphemes(text).size(), count);
  }
  EXPECT_EQ(firstGraphemes(eAcute + "x" + flag, 1), eAcute);
  EXPECT_EQ(firstGraphemes(eAcute + "x" + flag, 2), eAcute + "x");
  // A count beyond the end gives the whole text.
  EXPECT_EQ(firstGraphemes(eAcute + "x", 5), eAcute + "x");
  EXPECT_EQ(firstGraphemes("abc", 0), "");
  EXPECT_EQ(firstGraphemes("a\xFF" "bc", 2), "a\xFF");  // original bytes, no replacement characters
  EXPECT_EQ(graphemeCountUpTo(std::string(1000, 'a'), 7), 7u);
  EXPECT_EQ(graphemes(flag + "a"), (std::vector<std::string_view>{flag, "a"}));
}

TEST(Nfc, ComposesCanonicalEquivalents) {
  EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");
  // Text that is already composed passes through unchanged, so applying nfc twice does no harm.
  EXPECT_EQ(nfc("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(nfc("Project"), "Project");
}

// Only the line feed splits, so "\r" stays on its line. linePieces gives one piece more than there
// are line feeds: "a\n" has one and gives "a" and "". splitLines leaves out that last piece when
// it is empty, so "" has no lines at all.
TEST(Lines, PiecesKeepTheEmptyOneAfterAFinalLineFeedAndLinesDropIt) {
  struct Case {
    std::string_view text;
    std::vector<std::string> pieces, lines;
  };
  const Case cases[] = {
      {"", {""}, {}},
      {"\n", {"", ""}, {""}},
      {"a", {"a"}, {"a"}},
      {"a\n", {"a", ""}, {"a"}},
      {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\r\nb\r\n", {"a\r", "b\r", ""}, {"a\r", "b\r"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linePieces(c.text), c.pieces) << ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(splitLines(c.text), c.lines) << ::testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace quarnel::base
