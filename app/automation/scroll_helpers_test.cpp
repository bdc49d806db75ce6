/*
 * Checks the scroll helpers with literal inputs: reading an item count from a sentence, widening a
 * thin list, recognising an exhausted surface and collecting the texts within a list. The tests
 * share no state, so they can run in any order.
 */
#include "app/automation/scroll_helpers.hpp"

#include <gtest/gtest.h>

namespace quarnel::automation::scroll {
namespace {

TEST(ScrollHelpers, ItemCountTargets) {
  struct Case {
    const char* until;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"the 12th row is visible", 12},        {"entry #4 shows", 4},
      {"at least 5 new photos", 5},           {"3 or more search results", 3},
      {"I can see 20 rows", 20},              {"7 unread Messages", 7},
      {"the price is 30 dollars", std::nullopt}, {"Privacy is visible", std::nullopt},
      {"99999999999999999999 rows", std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the sentence to a failure message, since the loop reports the same source line for each
    // case.
    SCOPED_TRACE(c.until);
    EXPECT_EQ(parseItemCountTarget(c.until), c.expected);
  }
}

TEST(ScrollHelpers, ThinListsGetABandWithinTheScreen) {
  // The height grows from 0.05 to 0.15 around the centre at 0.525, so the top moves to 0.45.
  EXPECT_EQ(thinListScrollBand(true, {0.1, 0.5, 0.8, 0.05}), (base::NormalizedRect{0.1, 0.45, 0.8, 0.15}));
  auto nearBottom = thinListScrollBand(true, {0.1, 0.95, 0.8, 0.04});
  ASSERT_TRUE(nearBottom);
  // Centred on 0.97, a band 0.15 high would end at 1.045, past the screen; the tolerance only
  // absorbs rounding.
  EXPECT_LE(nearBottom->maxY(), 1.0 + 1e-12);
  auto nearLeft = thinListScrollBand(false, {0.0, 0.2, 0.05, 0.6});
  ASSERT_TRUE(nearLeft);
  EXPECT_DOUBLE_EQ(nearLeft->x, 0.0);
  EXPECT_EQ(thinListScrollBand(true, {0.1, 0.1, 0.05, 0.5}), std::nullopt);
}

TEST(ScrollHelpers, SurfaceExhaustion) {
  EXPECT_TRUE(isScrollSurfaceExhausted({"up", "down"}, 1));
  EXPECT_FALSE(isScrollSurfaceExhausted({"up", "down"}, 0));
  EXPECT_FALSE(isScrollSurfaceExhausted({"up", "left"}, 2));
  EXPECT_TRUE(isScrollSurfaceExhausted({"up"}, 3));
  EXPECT_FALSE(isScrollSurfaceExhausted({}, 5));
}

TEST(ScrollHelpers, SnippetsAreTheTextsMeetingTheClampedList) {
  std::vector<vision::TextObservation> texts(3);
  texts[0].text = "inside";
  texts[0].box = {0.2, 0.2, 0.1, 0.05};
  texts[1].text = "outside";
  texts[1].box = {0.2, 0.9, 0.1, 0.05};
  texts[2].text = "edge";
  texts[2].box = {0.0, 0.5, 0.05, 0.05};
  // Cut to the screen, this list covers x from 0 to 0.5 and y from 0.1 to 0.7, so the text at y
  // 0.9 misses it.
  auto snippets = ocrSnippets({-0.5, 0.1, 1.0, 0.6}, texts);
  ASSERT_EQ(snippets.size(), 2u);
  EXPECT_EQ(snippets[0].text, "inside");
  EXPECT_EQ(snippets[1].text, "edge");
}

}  // namespace
}  // namespace quarnel::automation::scroll
