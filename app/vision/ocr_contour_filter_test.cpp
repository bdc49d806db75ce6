/*
 * Builds small tiles by hand and checks which kind of outcome the filter gives, and for lists
 * which tiles come back and in what order. Most checks go through filter with a whole step text;
 * the static helpers are called directly where the outcome alone would not show which rule was
 * applied.
 */
#include "app/vision/ocr_contour_filter.hpp"

#include <gtest/gtest.h>

namespace quarnel::vision {
namespace {

using Kind = OCRFilterResult::Kind;

// A tile without text gets no OCR result at all, so text matching skips it and only its keywords
// can bring it into a list.
GridTile tile(std::int64_t id, std::optional<std::string> text, NormalizedRect box = {0.1, 0.1, 0.2, 0.05},
              std::optional<std::string> keywords = {}) {
  GridTile t;
  t.id = id;
  t.contour.boundingBox = box;
  if (text) t.contour.ocrResult = OCRResult{box, *text, {}};
  t.contour.keywords = std::move(keywords);
  return t;
}

std::vector<std::int64_t> ids(const OCRFilterResult& r) {
  std::vector<std::int64_t> out;
  for (const auto& t : r.tiles) out.push_back(t.id);
  return out;
}

// No tile here has keywords, so a single hit stays an exact match instead of growing into a list.
// "Xbox" fails because the target has one character, and "press next! now" because no word
// boundary follows the "!".
TEST(OCRContourFilter, SortsTilesIntoExactMatchesAndCandidates) {
  struct Case {
    const char* target;
    const char* tileText;
    Kind want;
  };
  OCRContourFilter filter;
  for (const auto& [target, text, want] : std::vector<Case>{
           {"tap Sign in", "Sign in", Kind::noFiltering},  // nothing quoted
           {"tap '   '", "Sign in", Kind::noFiltering},
           {"tap 'Sign in'", "SIGN IN", Kind::exactMatch},
           {"tap 'Sign in'", "  sign in  ", Kind::exactMatch},
           {"tap 'Settings'", "Settings >", Kind::exactMatch},
           {"tap 'Settings'", "SettingsX", Kind::exactMatch},  // the one candidate, two characters or more
           {"tap 'Next:'", "Next:more", Kind::exactMatch},
           {"tap 'settings'", "Open settings now", Kind::exactMatch},
           {"tap 'next!'", "press next! now", Kind::noFiltering},
           {"tap 'Settings'", "MySettings", Kind::noFiltering},
           {"tap 'X'", "Xbox", Kind::noFiltering},
       }) {
    SCOPED_TRACE(std::string(target) + " / " + text);
    EXPECT_EQ(filter.filter({tile(1, text), tile(2, "Unrelated")}, target).kind, want);
  }
  // Called directly, since the table cannot tell the two apart: "SettingsX" also ends as an exact
  // match, but as the only candidate.
  EXPECT_FALSE(OCRContourFilter::prefixEndsAtWordBoundary("settingsx", "settings"));
  EXPECT_TRUE(OCRContourFilter::prefixEndsAtWordBoundary("settings >", "settings"));
  EXPECT_FALSE(OCRContourFilter::prefixEndsAtWordBoundary("settings2", "settings"));
  // Numbers of every kind count: "²" is one, so the "s" after it goes on the word.
  EXPECT_FALSE(OCRContourFilter::prefixEndsAtWordBoundary("m\u00b2s", "m\u00b2"));
  EXPECT_FALSE(OCRContourFilter::prefixEndsAtWordBoundary("\u2460a", "\u2460"));
  EXPECT_TRUE(OCRContourFilter::prefixEndsAtWordBoundary("m\u00b2 s", "m\u00b2"));
  // With no tiles both lists are empty, so the outcome is settled before the share of candidates
  // is divided by the number of tiles.
  EXPECT_EQ(filter.filter({}, "tap 'OK'").kind, Kind::noFiltering);
  EXPECT_EQ(filter.filter({tile(1, std::nullopt)}, "tap 'OK'").kind, Kind::noFiltering);
}

TEST(OCRContourFilter, ListsSeveralMatchesWithTheirRelatedTiles) {
  OCRContourFilter filter;
  std::vector<GridTile> tiles{tile(1, "OK"), tile(2, "Cancel"), tile(3, "OK"), tile(4, std::nullopt, {}, "ok")};
  auto twoOk = filter.filter(tiles, "tap 'OK'");
  EXPECT_EQ(twoOk.kind, Kind::filteredCandidates);
  // Tile 4 has only the keyword "ok". Both OK tiles are related to it, yet it is listed once,
  // after them.
  EXPECT_EQ(ids(twoOk), (std::vector<std::int64_t>{1, 3, 4}));

  std::vector<GridTile> row{tile(1, "Notifications"), tile(2, std::nullopt, {}, "notifications")};
  auto related = filter.filter(row, "tap 'Notifications'");
  // The text matches one tile exactly, but a related tile turns the single answer into a list.
  EXPECT_EQ(related.kind, Kind::filteredCandidates);
  EXPECT_EQ(ids(related), (std::vector<std::int64_t>{1, 2}));

  std::vector<GridTile> ten;
  // Seven of the ten tiles hold the word, a share of 0.7, which is just enough to give up
  // filtering.
  for (int i = 0; i < 10; ++i) ten.push_back(tile(i + 1, i < 7 ? "Open settings now" : "Other"));
  EXPECT_EQ(filter.filter(ten, "tap 'settings'").kind, Kind::noFiltering);
  // One fewer makes the share 0.6, and the six candidates are listed.
  ten[6] = tile(7, "Other");
  auto six = filter.filter(ten, "tap 'settings'");
  EXPECT_EQ(six.kind, Kind::filteredCandidates);
  EXPECT_EQ(six.tiles.size(), 6u);
}

TEST(OCRContourFilter, JoinsTargetsSplitOverTilesInReadingOrder) {
  OCRContourFilter filter;
  GridTile first = tile(1, "Terms of", {0.1, 0.5, 0.3, 0.04});
  GridTile below = tile(2, "Service", {0.1, 0.55, 0.3, 0.04});
  auto split = filter.filter({first, below}, "read 'Terms of Service'");
  EXPECT_EQ(split.kind, Kind::filteredCandidates);
  EXPECT_EQ(ids(split), (std::vector<std::int64_t>{1, 2}));
  // The same words, but the second tile now lies above the first, so the cover is found and then
  // refused for its order.
  GridTile above = tile(2, "Service", {0.1, 0.4, 0.3, 0.04});
  EXPECT_EQ(filter.filter({first, above}, "read 'Terms of Service'").kind, Kind::noFiltering);

  std::vector<GridTile> pieces{tile(1, "terms", {0.0, 0.5, 0.1, 0.04}), tile(2, "terms of", {0.1, 0.5, 0.1, 0.04}),
                               tile(3, "of service", {0.2, 0.5, 0.1, 0.04}), tile(4, "service", {0.3, 0.5, 0.1, 0.04})};
  // From word 0 "terms of" reaches further than "terms". From word 2 "of service" and "service"
  // both end at 3, and the earlier one in the list stays, so tiles 2 and 3 are chosen.
  auto cover = OCRContourFilter::matchFragments("terms of service", pieces);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->size(), 2u);
  EXPECT_EQ((*cover)[0].id, 2);
  EXPECT_EQ((*cover)[1].id, 3);

  EXPECT_EQ(filter.filter({tile(1, "go")}, "say 'go go'").kind, Kind::noFiltering);
  // The first tile has three words for a target of two, so it is no fragment, although it contains
  // the target.
  EXPECT_FALSE(OCRContourFilter::matchFragments("terms of", {tile(1, "terms of service"), tile(2, "x")}));
}

}  // namespace
}  // namespace quarnel::vision
