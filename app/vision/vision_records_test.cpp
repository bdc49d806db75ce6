/*
 * Checks the vision records and the row keyword step on hand-built values, with no image or
 * recogniser involved. The rectangles are chosen so that the expected results can be worked out by
 * hand, and the cases cover the JSON form, the three ways a phrase is located in a line, element
 * identity and flattening, and which elements share a row.
 */
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quarnel::vision {
namespace {

OCRWordResult word(const char* text, NormalizedRect rect) { return OCRWordResult{base::Uuid::random(), rect, text}; }

TEST(NormalizedRect, ConvertsBottomLeftBoxesAndCodesItsFourKeys) {
  // The y axis is flipped by subtracting the bottom edge and the height from 1. The comparison is
  // exact, so the expected value is spelled as the same subtraction instead of a rounded 0.2.
  EXPECT_EQ(NormalizedRect::fromBottomLeftOrigin(0.1, 0.7, 0.2, 0.1).y, 1 - 0.7 - 0.1);
  auto rect = nlohmann::json::parse(R"({"x":0.5,"y":0.25,"width":0.1,"height":0.05})").get<NormalizedRect>();
  EXPECT_EQ(rect, (NormalizedRect{0.5, 0.25, 0.1, 0.05}));
  EXPECT_EQ(nlohmann::json(rect), nlohmann::json::parse(R"({"x":0.5,"y":0.25,"width":0.1,"height":0.05})"));
}

TEST(OCRResultRectFor, FindsWordsRunsAndEstimatesTheRest) {
  OCRResult line{{0.1, 0.2, 0.6, 0.05}, "Please sign in",
                 {word("Please", {0.1, 0.2, 0.2, 0.05}), word("sign", {0.32, 0.2, 0.15, 0.05}),
                  word("in", {0.5, 0.2, 0.05, 0.05})}};
  EXPECT_FALSE(line.rectFor("   "));
  EXPECT_FALSE(line.rectFor("logout"));
  EXPECT_EQ(line.rectFor("SIGN"), (NormalizedRect{0.32, 0.2, 0.15, 0.05}));
  // No single word equals "sign in", so the boxes of "sign" and "in" are united: from 0.32 to 0.5
  // + 0.05 = 0.55.
  auto run = line.rectFor(" Sign In ");
  ASSERT_TRUE(run);
  EXPECT_DOUBLE_EQ(run->x, 0.32);
  EXPECT_DOUBLE_EQ(run->width, 0.55 - 0.32);

  OCRResult catalog{{0.0, 0.5, 0.9, 0.1}, "Catalog 2", {}};
  auto estimate = catalog.rectFor("log");
  ASSERT_TRUE(estimate);
  // With no word boxes, position comes from character counts: "log" follows 4 of the 9 characters
  // and is 3 long.
  EXPECT_NEAR(estimate->x, 0.9 * 4 / 9, 1e-12);
  EXPECT_NEAR(estimate->width, 0.9 * 3 / 9, 1e-12);
  // Inside a word the word list cannot help; the estimate still answers.
  OCRResult withWords{{0.0, 0.5, 0.9, 0.1}, "Catalog 2", {word("Catalog", {0, 0.5, 0.7, 0.1}), word("2", {0.8, 0.5, 0.1, 0.1})}};
  auto inside = withWords.rectFor("alo");
  ASSERT_TRUE(inside);
  EXPECT_NEAR(inside->x, 0.9 * 3 / 9, 1e-12);  // "alo" starts at the fourth character
}

TEST(ContourRecord, IdentityIsTheUuidAndLeavesFlattenSources) {
  Contour a, b;
  a.boundingBox = b.boundingBox = {0, 0, 0.1, 0.1};
  // Equal boxes do not make equal elements, since each gets its own random uuid; the copy below
  // keeps the uuid and stays equal even after its box moves.
  EXPECT_NE(a, b);
  Contour moved = a;
  moved.boundingBox.x = 0.5;
  EXPECT_EQ(moved, a);
  EXPECT_EQ(a.id().size(), 36u);

  Contour emptySources = a;
  emptySources.sourceContours = std::vector<Contour>{};
  // An element with an empty source list is its own leaf, not dropped.
  EXPECT_EQ(Contour::leaves({emptySources}), std::vector<Contour>{a});
  Contour inner, nested;
  inner.sourceContours = std::vector<Contour>{b};
  nested.sourceContours = std::vector<Contour>{a, inner};
  // Flattening reaches through both levels, and neither nested nor inner appears in the result.
  EXPECT_EQ(Contour::leaves({nested}), (std::vector<Contour>{a, b}));
}

TEST(RowKeywords, GiveShapesAndSingleLettersTheWordsOfTheirRow) {
  auto element = [](NormalizedRect box, std::optional<std::string> text) {
    Contour c;
    c.boundingBox = box;
    if (text) c.ocrResult = OCRResult{box, *text, {}};
    return c;
  };
  std::vector<Contour> row{element({0.05, 0.30, 0.5, 0.04}, "Notifications"), element({0.9, 0.30, 0.04, 0.04}, ">"),
                           element({0.9, 0.34, 0.04, 0.04}, std::nullopt),  // touches the row from below
                           element({0.8, 0.30, 0.04, 0.04}, "x"), element({0.7, 0.30, 0.04, 0.04}, "$")};
  VisionService::applyRowKeywords(row);
  EXPECT_EQ(row[1].keywords, "notifications x");  // "$" joins the text but is no word
  EXPECT_FALSE(row[2].keywords);
  EXPECT_FALSE(row[3].keywords);  // a standalone symbol is meaningful by itself
  EXPECT_FALSE(row[0].keywords);

  // A single letter is not meaningful text, so it has nothing to lend and the shape beside it
  // stays without keywords.
  std::vector<Contour> letters{element({0.1, 0.5, 0.04, 0.04}, "a"), element({0.5, 0.5, 0.04, 0.04}, std::nullopt)};
  VisionService::applyRowKeywords(letters);
  EXPECT_FALSE(letters[1].keywords);
}

}  // namespace
}  // namespace quarnel::vision
