/*
 * Checks the scroll helpers against literal inputs, without an engine, a screen or a recogniser.
 * The first two tests walk a table of cases, the others call the helper directly. Several cases
 * sit on a boundary, such as a word too many before the noun or a band cut by the screen's edge.
 */
#include "app/automation/scroll/scroll_helpers.hpp"

#include <gtest/gtest.h>

namespace quarnel::automation::scroll {
namespace {

TEST(ScrollHelpers, OrdinalOrCountTargets) {
  struct Case {
    const char* until;
    std::optional<std::int64_t> expected;
  };
  // The rows with two numbers fix the priority among the patterns, and "5 very old dusty unread
  // messages" has four words before the noun, one more than the patterns let through.
  const Case cases[] = {
      {"until at least 20 items are visible", 20},
      {"Scroll to the 5th row", 5},
      {"#3", 3},
      {"10 or more messages", 10},
      {"see 12 photos", 12},
      {"15 Results", 15},
      {"3 new unread messages", 3},
      {"5 very old dusty unread messages", std::nullopt},
      {"the 21st century", 21},
      {"2 itemsx", std::nullopt},
      {"Settings", std::nullopt},
      {"go to #2 then the 5th one", 5},
      {"the 99999999999999999999th row or #7", 7},
      // Words, spaces and digits of any script.
      {"3 непрочитанных messages", 3},
      {"until 20\u00a0items show", 20},
      {"\u0663 new messages", 3},
      {"the \u0967\u0968th row", 12},
      {"2 itemsé", std::nullopt},  // "é" goes on the word: no item noun ends there
  };
  for (const auto& c : cases) {
    // Names the failing row in the report, since all rows share one expectation.
    SCOPED_TRACE(c.until);
    EXPECT_EQ(parseOrdinalOrCountTarget(c.until), c.expected);
  }
}

TEST(ScrollHelpers, ThinListsGetABandWithinTheScreen) {
  struct Case {
    bool vertical;
    base::NormalizedRect list;
    std::optional<base::NormalizedRect> band;
  };
  const Case cases[] = {
      {true, {0.1, 0.5, 0.8, 0.04}, base::NormalizedRect{0.1, 0.445, 0.8, 0.15}},
      {true, {0, 0.01, 1, 0.02}, base::NormalizedRect{0, 0, 1, 0.15}},
      {true, {0.2, 0.95, 0.6, 0.05}, base::NormalizedRect{0.2, 0.9, 0.6, 0.1}},
      {false, {0.5, 0.2, 0.05, 0.6}, base::NormalizedRect{0.45, 0.2, 0.15, 0.6}},
      {true, {0.4, 0.1, 0.05, 0.8}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto band = widenThinListBounds(c.vertical, c.list);
    // An assertion rather than an expectation: a mismatch ends the test here, before the lines
    // below could read an empty expected band.
    ASSERT_EQ(band.has_value(), c.band.has_value());
    if (!band) continue;
    // Compared with a tolerance, as sums such as 0.52 - 0.075 are not exact in binary.
    EXPECT_NEAR(band->x, c.band->x, 1e-12);
    EXPECT_NEAR(band->y, c.band->y, 1e-12);
    EXPECT_NEAR(band->width, c.band->width, 1e-12);
    EXPECT_NEAR(band->height, c.band->height, 1e-12);
  }
}

TEST(ScrollHelpers, ListExhaustion) {
  EXPECT_TRUE(isListExhausted({"up", "down"}, 1));
  EXPECT_FALSE(isListExhausted({"up", "down"}, 0));
  EXPECT_FALSE(isListExhausted({"down"}, 2));
  EXPECT_TRUE(isListExhausted({"down"}, 3));
  EXPECT_FALSE(isListExhausted({}, 10));
  // One end of each axis does not make a finished axis.
  EXPECT_FALSE(isListExhausted({"up", "left"}, 1));
}

TEST(ScrollHelpers, SnippetsAreTheTextsMeetingTheClampedList) {
  std::vector<vision::TextObservation> texts(3);
  texts[0].text = "inside";
  texts[0].box = {0.2, 0.2, 0.1, 0.05};
  texts[1].text = "outside";
  texts[1].box = {0.2, 0.9, 0.1, 0.05};
  texts[2].text = "edge";
  texts[2].box = {0.0, 0.5, 0.05, 0.05};
  // The list starts left of the screen. Its x clamps to 0 and its y range is 0.1 to 0.7, so the
  // text at 0.9 drops out.
  auto snippets = ocrSnippets({-0.5, 0.1, 1.0, 0.6}, texts);
  ASSERT_EQ(snippets.size(), 2u);
  EXPECT_EQ(snippets[0].text, "inside");
  EXPECT_EQ(snippets[1].text, "edge");
}

}  // namespace
}  // namespace quarnel::automation::scroll
