/*
 * Pins down the text that HealingToolboxPrompt::make() returns, first as a whole against a stored
 * file and then piece by piece, so that a failure in a later test shows which part moved. The
 * piecewise tests check order as well as content. Expected names and counts are written out by
 * hand, so a new case in the command or region enumeration means updating them together with the
 * stored file.
 */
#include "core/healing_toolbox.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

// Counts characters, not bytes: in UTF-8 this one takes three bytes, so the rule is 156 bytes
// long.
const std::string kRule = [] {
  std::string out;
  for (int i = 0; i < 52; ++i) out += "\u2501";
  return out;
}();

// A final line break leaves no trace here, since "a\n" and "a" both give {"a"}; the test of the
// rules therefore looks at text.back() too.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text between "[ " and the closing " ]" that follows `from`.
std::string bracketedAfter(const std::string& text, std::size_t from) {
  auto open = text.find("[ ", from);
  auto close = text.find(" ]", open);
  return text.substr(open + 2, close - open - 2);
}

TEST(HealingToolbox, MatchesTheTextTheModelIsTaught) {
  EXPECT_EQ(HealingSubsetSpec::make(), testing::readSourceFile("core/testdata/agent_test_healing_toolbox.txt"));
}

TEST(HealingToolbox, OpensAndClosesWithFiftyTwoCharacterRules) {
  auto text = HealingToolboxPrompt::make();
  auto lines = linesOf(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "QUARNEL HEALING TOOLBOX");
  EXPECT_EQ(lines[1], kRule);
  EXPECT_EQ(lines.back(), kRule);
  EXPECT_NE(text.back(), '\n');
}

TEST(HealingToolbox, ListsEveryCommandOnTheLineAfterTheRequirement) {
  auto lines = linesOf(HealingToolboxPrompt::make());
  auto at = std::find(lines.begin(), lines.end(), "  Required field: command \u2014 must be exactly one of:");
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1),
            "    none | terminateApplication | openApplication | openUrl | goHome | goBack | hitReturnKey | clearText | "
            "hitBackspaceKey | tapToDismiss");
}

TEST(HealingToolbox, OffersAllTwentyOneRegionsForTapAndScroll) {
  auto text = HealingToolboxPrompt::make();
  const std::string opener = "regionOfInterest: optional \u2014 one of [ ";
  auto tap = text.find(opener);
  auto scroll = text.find(opener, tap + 1);
  ASSERT_NE(tap, std::string::npos);
  ASSERT_NE(scroll, std::string::npos);
  EXPECT_EQ(text.find(opener, scroll + 1), std::string::npos);
  for (auto at : {tap, scroll}) {
    auto list = bracketedAfter(text, at);
    SCOPED_TRACE(list);
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
      auto bar = list.find(" | ", start);
      // For the last name `bar` is npos, and the huge count npos - start makes substr take the
      // rest of the list. The name must be stored before the break, or the last region would be
      // lost.
      names.push_back(list.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    EXPECT_EQ(names.size(), 21u);
    EXPECT_EQ(names.front(), "all");
    EXPECT_EQ(names.back(), "bottom33Center33");
  }
}

TEST(HealingToolbox, NamesOnlyTheFourHealingTypes) {
  std::vector<std::string> headings;
  for (const auto& line : linesOf(HealingToolboxPrompt::make()))
    if (line.find("type: ") != std::string::npos) headings.push_back(line);
  EXPECT_EQ(headings, (std::vector<std::string>{"\u25B8 type: \"builtIn\"", "\u25B8 type: \"tap\"",
                                                "\u25B8 type: \"scroll\"", "\u25B8 type: \"delay\""}));
}

}  // namespace
}  // namespace quarnel::core
