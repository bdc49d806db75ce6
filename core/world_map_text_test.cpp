/*
 * Pins the wording, order and size limits of the text agents receive about explored screens. Some
 * tests write a JSON file under a temporary home and read it back through explorationSynopsis,
 * while the others build SynopsisScreen values in memory and hand them straight to worldMapText.
 * The fixed kNow is passed as the present, so the age in the header does not depend on when the
 * tests run; only the last checks of recencyPhrase read the real clock. A test that touches files
 * makes its TemporaryHome before it writes or reads a synopsis.
 */
#include "core/world_map_text.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;

// 2026-03-04T12:00:00Z, which is 794318400 seconds after 2001-01-01T00:00:00Z.
const base::Date kNow = base::dateFromUnixSeconds(1772625600);
// A screen's lastTouched counts seconds from 2001 rather than 1970, so the tests write an age as
// this value minus the age: 1772625600 - 978307200 = 794318400.
constexpr double kNowSince2001 = 794318400;

void writeSynopsis(std::string_view appIdentifier, const std::string& text) {
  // An output stream does not create missing directories, so without this step nothing would be
  // written.
  std::filesystem::create_directories(ExplorationSynopsisStore::synopsisDirectory());
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // caller reads it. Binary mode keeps the bytes as given.
  std::ofstream(ExplorationSynopsisStore::synopsisFile(appIdentifier), std::ios::binary) << text;
}

SynopsisScreen titled(std::string summary, double lastTouched = 0) {
  SynopsisScreen screen;
  screen.screenSummary = std::move(summary);
  screen.lastTouched = lastTouched;
  return screen;
}

// Counts pieces, not bytes: 3997 repeats of a three-byte accented letter are 3997 visible
// characters but 11991 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(WorldMapText, DigestsTheSynopsisAsAgentsReadIt) {
  testing::TemporaryHome home;
  writeSynopsis("com.example.shop", testing::readSourceFile("core/testdata/worldmap_synopsis.json"));
  EXPECT_EQ(explorationSynopsis("com.example.shop", kNow), testing::readSourceFile("core/testdata/worldmap_text.txt"));
}

TEST(WorldMapText, ReadsTheFileNamedAfterTheIdentifier) {
  testing::TemporaryHome home;
  writeSynopsis("alpha/beta:gamma", R"([{"screenSummary":"Only"}])");
  EXPECT_TRUE(std::filesystem::exists(ExplorationSynopsisStore::synopsisDirectory() / "alpha_beta_gamma.json"));
  EXPECT_EQ(explorationSynopsis("alpha/beta:gamma", kNow), "Explored screens (most recent first):\n• Only");
  // Dots are not turned into underscores as the slash and colon are, so this identifier does not
  // reach the file written above.
  EXPECT_EQ(explorationSynopsis("alpha.beta.gamma", kNow), std::nullopt);
}

TEST(WorldMapText, GivesNothingForAFileWithoutScreens) {
  testing::TemporaryHome home;
  EXPECT_EQ(explorationSynopsis("com.missing", kNow), std::nullopt);
  // One element that is no object spoils the whole list, although a valid screen precedes it, and
  // an object holding "screens" is not unwrapped.
  for (const char* text : {"[]", "{}", R"({"screens":[{"screenSummary":"A"}]})", R"([{"screenSummary":"A"}, 3])",
                           "[{\"screenSummary\":\"A\"}", "", "null", "\"text\""}) {
    SCOPED_TRACE(text);
    writeSynopsis("com.example", text);
    EXPECT_EQ(explorationSynopsis("com.example", kNow), std::nullopt);
  }
}

TEST(WorldMapText, ShowsOnlyTheTwelveMostRecentlyTouchedScreens) {
  std::vector<SynopsisScreen> screens;
  // The screens are added oldest first, so finding S13 at the top shows that the list is sorted by
  // lastTouched and not kept in file order.
  for (int i = 1; i <= 13; ++i) screens.push_back(titled("S" + std::to_string(i), i));
  auto text = worldMapText(screens, kNow);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("• S13\n• S12\n"), std::string::npos);
  EXPECT_NE(text->find("• S2"), std::string::npos);
  // The line break matters, because "• S1" alone also begins "• S10" to "• S13". The check after
  // it covers S1 as the last line, where no break would follow.
  EXPECT_EQ(text->find("• S1\n"), std::string::npos);
  EXPECT_FALSE(text->ends_with("• S1"));
}

TEST(WorldMapText, ShowsTheLastThreeObservedActionsWhenNoTransitionIsKnown) {
  auto screen = titled("Feed");
  screen.transitions.emplace();  // [] counts as no transitions
  for (int i = 1; i <= 5; ++i)
    screen.observedActions.push_back({"a" + std::to_string(i), "o" + std::to_string(i)});
  EXPECT_EQ(worldMapText({screen}, kNow),
            "Explored screens (most recent first):\n• Feed\n    a3 → o3\n    a4 → o4\n    a5 → o5");
}

// The budget counts what a reader sees as one character: "e" with a combining acute accent is
// two code points and three bytes but one character, and so is a flag made of two symbols.
TEST(WorldMapText, SharesABudgetOfFourThousandCharactersAmongTheBlocks) {
  const std::string accented = "e\u0301";
  const std::string flag = "\U0001F1EB\U0001F1F7";
  struct Case {
    const char* name;
    std::vector<SynopsisScreen> screens;
    std::vector<std::string> keptSummaries;  // empty: no text at all
  };
  // Screens that were never touched keep their file order and leave the header plain.
  std::vector<Case> cases = {
      // "• " is two characters of each block.
      {"first block one under the budget", {titled(repeated(accented, 3997))}, {repeated(accented, 3997)}},
      {"first block exactly the budget", {titled(repeated(accented, 3998))}, {}},
      {"first block over the budget", {titled(repeated(flag, 5000)), titled("small")}, {}},
      {"a block equal to what is left stops the list",
       {titled(repeated("x", 2998)), titled(repeated(flag, 998)), titled("small")},
       {repeated("x", 2998)}},
      {"a block one under what is left is kept",
       {titled(repeated("x", 2998)), titled(repeated(flag, 997)), titled("s")},
       {repeated("x", 2998), repeated(flag, 997)}},
  };
  // A block must be strictly shorter than what is left: 3997 + 2 = 3999 passes, 3998 + 2 = 4000
  // does not. In the last two cases 2998 + 2 leaves 1000, so 998 flags (1000) stop the list and
  // 997 (999) fit. The header and the breaks between blocks are not counted. A block that does not
  // fit ends the list, so a "small" that would still fit is not shown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = worldMapText(c.screens, kNow);
    // When even the first block does not fit, the result is nothing, not a header standing alone.
    if (c.keptSummaries.empty()) {
      EXPECT_EQ(text, std::nullopt);
      continue;
    }
    std::string want = "Explored screens (most recent first):";
    for (const auto& summary : c.keptSummaries) want += "\n• " + summary;
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), want.size());  // keeps a failure's message readable
    EXPECT_TRUE(*text == want);
  }
}

// A block is its title line and its action lines: "• " + 3959 characters + a transition line
// of 38 characters ("\n    ↺ go → uncharted screen (seen 1×)") leaves one character of the
// budget. Counted in bytes, the marks alone would tip the first case over.
TEST(WorldMapText, CountsTheActionLinesOfABlockAgainstTheBudget) {
  const std::string line = "\n    ↺ go → uncharted screen (seen 1×)";
  struct Case { std::size_t titleLength; bool kept; };
  // The break before the action line counts too: 2 + 3959 + 38 = 3999 fits, while 3960 gives 4000
  // and drops the whole block, title included.
  for (auto [titleLength, kept] : std::vector<Case>{{3959, true}, {3960, false}}) {
    SCOPED_TRACE(titleLength);
    auto screen = titled(repeated("x", titleLength));
    SynopsisTransition go;
    // Only the key is set, so the rest of the expected line, such as "uncharted screen" and "seen
    // 1×", is what a transition with default values shows.
    go.actionKey = "go";
    screen.transitions = std::vector<SynopsisTransition>{go};
    auto text = worldMapText({screen}, kNow);
    if (!kept) {
      EXPECT_EQ(text, std::nullopt);
      continue;
    }
    ASSERT_TRUE(text);
    EXPECT_TRUE(*text == "Explored screens (most recent first):\n• " + repeated("x", titleLength) + line);
  }
}

TEST(WorldMapText, NamesTheMapsAgeOnlyForAPositiveLastTouched) {
  const std::string plain = "Explored screens (most recent first):\n• Top";
  auto header = [](const char* phrase) {
    return std::string("Explored screens (most recent first) — map last updated ") + phrase +
           "; only exploration sessions update it, so screens changed since may differ:\n• Top";
  };
  struct Case { std::optional<double> lastTouched; std::string want; };
  // Part days are cut off: 9.5 days reads as 9, and a lastTouched of 1 is 794318399 seconds, or
  // 9193 days and a bit. A missing, zero or negative value counts as never touched and leaves out
  // the age.
  for (const auto& [lastTouched, want] : std::vector<Case>{
           {std::nullopt, plain},
           {0, plain},
           {-5, plain},
           {kNowSince2001 - 10, header("within the last hour")},
           {kNowSince2001 - 3599.5, header("within the last hour")},
           {kNowSince2001 - 3600, header("within the last day")},
           {kNowSince2001 - 7200, header("within the last day")},
           {kNowSince2001 - 86400, header("earlier this week")},
           {kNowSince2001 - 3 * 86400, header("earlier this week")},
           {kNowSince2001 - 604800, header("7 days ago")},
           {kNowSince2001 - 9.5 * 86400, header("9 days ago")},
           {1, header("9193 days ago")},
           {1e300, header("within the last hour")},  // far in the future, and no overflow
       }) {
    SCOPED_TRACE(lastTouched.value_or(-1));
    SynopsisScreen screen = titled("Top");
    screen.lastTouched = lastTouched;
    EXPECT_EQ(worldMapText({screen}, kNow), want);
  }
}

TEST(RecencyPhrase, FollowsTheAgeBands) {
  struct Case { seconds age; const char* want; };
  // Each band includes its lower edge: 3600 seconds already leaves the hour, 86400 the day, and
  // 604800 starts the count of whole days. A negative age, a date ahead of the present, falls in
  // the newest band.
  for (auto [age, want] : std::vector<Case>{
           {-10s, "within the last hour"},
           {0s, "within the last hour"},
           {3599s, "within the last hour"},
           {3600s, "within the last day"},
           {86399s, "within the last day"},
           {86400s, "earlier this week"},
           {604799s, "earlier this week"},
           {604800s, "7 days ago"},
           {seconds{9 * 86400 + 43200}, "9 days ago"},
           {hours{24 * 365 * 100}, "36500 days ago"},
       }) {
    SCOPED_TRACE(age.count());
    EXPECT_EQ(recencyPhrase(kNow - age, kNow), want);
  }
  // With no second argument the age is taken against the real present. The time that passes
  // between the two clock readings only adds to the age, and both ages are far below the next
  // change of wording.
  EXPECT_EQ(recencyPhrase(system_clock::now() - 10s), "within the last hour");
  EXPECT_EQ(recencyPhrase(system_clock::now() - hours{24 * 8}), "8 days ago");
  // Dates far apart on both sides of 1970 must not overflow the clock's ticks.
  EXPECT_EQ(recencyPhrase(base::Date::min(), base::Date::max()), "213503 days ago");
}

}  // namespace
}  // namespace quarnel::core
