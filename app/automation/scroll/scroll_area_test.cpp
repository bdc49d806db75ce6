/*
 * Checks the scroll area selection at two levels. The first tests call the pure helpers directly:
 * tile descriptions, text lookup, pick refinement and surface filtering. The fixtures then run
 * findScrollArea against a scripted loopback backend: a test fills the shared query with tiles,
 * registers a reply, calls find(), and reads the result together with the status the engine
 * published. ContainerPick and SurfacePick derive from ScrollAreaSelection and only add a grid
 * and, for surfaces, a reply that splits the first request from the later ones. The reply must be
 * registered before find(), because it serves the requests made during that call.
 */
#include "app/automation/scroll/scroll_area.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/testing/scroll_engine_world.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/vision/image_utils.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::automation::scroll {
namespace {

using nlohmann::json;
using quarnel::testing::InferenceBackend;
using vision::GridTile;

// cv::Mat takes rows before columns, so height goes first; swapping them would turn the portrait
// screenshot of the fixtures into a landscape one and change the gap scaling.
vision::Image blank(int width, int height) {
  return vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
}

// No text and an empty text are different tiles: without text the contour carries no recognition
// result at all, while "" gives it a result whose text is empty. The metadata test relies on that
// difference for hasOCR.
GridTile tile(std::int64_t id, base::NormalizedRect box, std::optional<std::string> text = {}) {
  GridTile t;
  t.id = id;
  t.image = blank(20, 10);
  t.contour.boundingBox = box;
  if (text) {
    vision::OCRResult ocr;
    ocr.text = *text;
    ocr.rect = box;
    t.contour.ocrResult = ocr;
  }
  return t;
}

std::vector<std::int64_t> idsOf(const std::vector<GridTile>& tiles) {
  std::vector<std::int64_t> ids;
  for (const auto& t : tiles) ids.push_back(t.id);
  return ids;
}

// Covers the four text cases in one array: recognised text, none, empty text, and keywords without
// text.
TEST(ScrollTileMetadata, WritesEachTileInTheRecordsKeyOrderAndLeavesAbsentTextOut) {
  auto row = tile(7, {0.05, 0.31, 0.9, 0.08}, "Privacy");
  row.mergedContourCount = 3;
  auto empty = tile(8, {0.1, 0.5, 0.2, 0.1}, "");
  auto keyworded = tile(9, {0.1, 0.6, 0.2, 0.1});
  keyworded.contour.keywords = "gear settings";
  const auto text = scrollTileMetadataJSON({row, tile(2, {0.4127, 0.2, 0.1, 0.1}), empty, keyworded});
  ASSERT_TRUE(text);
  // The first "},{" is the border between two tiles, since the brace closing a bbox is followed by
  // a key instead. Adding 1 keeps the closing brace of the first tile. The comparison is on raw
  // text because parsing into json would lose the key order.
  EXPECT_EQ(text->substr(0, text->find("},{") + 1),
            R"([{"tileId":7,"bbox":{"x":0.05,"y":0.31,"width":0.9,"height":0.08},"mergedContourCount":3,)"
            R"("isComposedOnlyOfOCRContours":false,"hasOCR":true,"ocrText":"Privacy"})");
  const auto list = json::parse(*text);
  // A coordinate with four decimals must come back as the same double, so writing may not round
  // it.
  EXPECT_EQ(list[1]["bbox"]["x"], 0.4127);
  EXPECT_FALSE(list[1]["hasOCR"]);
  EXPECT_FALSE(list[1].contains("ocrText"));
  EXPECT_TRUE(list[2]["hasOCR"]);
  EXPECT_EQ(list[2]["ocrText"], "");
  EXPECT_EQ(list[3]["keywords"], "gear settings");
  EXPECT_FALSE(list[3].contains("ocrText"));
  EXPECT_EQ(TileContourMetadata::fromJson(list[0]), TileContourMetadata::of(row));

  EXPECT_EQ(scrollTileMetadataJSON({}), "[]");
  // JSON has no NaN, so one such width makes the whole array absent instead of dropping a single
  // tile.
  EXPECT_FALSE(scrollTileMetadataJSON({tile(1, {0, 0, std::numeric_limits<double>::quiet_NaN(), 0.1})}));
}

TEST(ScrollTileMetadata, ReadingNeedsEveryRequiredKeyOnly) {
  // Whole numbers are accepted for the box's doubles, the unknown key "extra" is skipped, and the
  // absent ocrText and keywords are no error. Erasing hasOCR afterwards leaves everything else
  // intact, so the throw can only come from that key.
  json object = json::parse(R"({"tileId":1,"bbox":{"x":0,"y":0,"width":1,"height":1},"mergedContourCount":1,
                                "isComposedOnlyOfOCRContours":true,"hasOCR":false,"extra":5})");
  EXPECT_EQ(TileContourMetadata::fromJson(object).keywords, std::nullopt);
  object.erase("hasOCR");
  EXPECT_THROW(TileContourMetadata::fromJson(object), core::DecodingError);

  // The box has a negative width: the description carries 0.2, its magnitude, while x stays at
  // 0.5.
  const auto info = TileInfo::of(tile(4, {0.5, 0.5, -0.2, 0.1}, "Row"));
  nlohmann::ordered_json written = info;
  EXPECT_EQ(written.dump(), R"({"id":4,"x":0.5,"y":0.5,"width":0.2,"height":0.1,"ocr":"Row"})");
  EXPECT_EQ(TileInfo::fromJson(json::parse(written.dump())), info);
  // Only height is missing here; ocr is absent too, but that key is optional.
  EXPECT_THROW(TileInfo::fromJson(json::parse(R"({"id":4,"x":0.5,"y":0.5,"width":0.2})")), core::DecodingError);
}

TEST(ScrollTextSnippets, KeepTheTextsMeetingTheClampedRectangle) {
  auto line = [](std::string text, base::NormalizedRect rect) {
    vision::OCRResult r;
    r.text = std::move(text);
    r.rect = rect;
    return r;
  };
  const std::vector<vision::OCRResult> texts{line("left", {0.0, 0.1, 0.2, 0.05}), line("edge", {0.85, 0.2, 0.1, 0.05}),
                                             line("middle", {0.4, 0.3, 0.2, 0.05})};
  auto texts_of = [](const std::vector<OcrItemWithPosition>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.text);
    return out;
  };
  // The rectangle spans 0.9 to 1.2 and is cut to 0.9 to 1.0. "edge" runs from 0.85 to 0.95 and so
  // meets it by partial overlap; "middle" ends at 0.6.
  EXPECT_EQ(texts_of(ocrItemsIntersecting(texts, {0.9, 0, 0.3, 1})), std::vector<std::string>{"edge"});
  // Here -0.2 to 0.1 becomes 0 to 0.1, which "left" overlaps from 0 on.
  EXPECT_EQ(texts_of(ocrItemsIntersecting(texts, {-0.2, 0, 0.3, 1})), std::vector<std::string>{"left"});
}

TEST(ScrollSelectionRefinement, KeepsOneGroupOfAdjacentTiles) {
  // An answer without reasoning offers no words to rank by, so even the case with keywords on
  // falls through to size and area.
  inference::CandidateTilesResponse none;
  struct Case {
    const char* name;
    std::vector<GridTile> tiles;
    double width, height;
    bool keywords;
    std::vector<std::int64_t> kept;
  };
  // In the column, tile 1 ends at 0.2 and tile 2 starts at 0.24, a gap of 0.04 that links them;
  // tile 3 is 0.30 further down. With keywords the horizontal gap of 0.08 is not scaled and
  // exceeds 0.05, so three single tiles compete and tile 3 wins by area, 0.03 against 0.02. In the
  // larger-area case two pairs tie on size, and 0.04 beats 0.02.
  const std::vector<Case> cases{
      {"fewer than three stay", {tile(1, {0, 0, 0.1, 0.1}), tile(2, {0.8, 0.8, 0.1, 0.1})}, 1000, 2000, false, {1, 2}},
      {"a column: the close pair beats the far one",
       {tile(1, {0.1, 0.1, 0.8, 0.1}), tile(2, {0.1, 0.24, 0.8, 0.1}), tile(3, {0.1, 0.64, 0.8, 0.1})},
       1000, 2000, false, {1, 2}},
      // A horizontal gap of 0.08 on a screen half as wide as high counts as 0.04.
      {"side by side scaled",
       {tile(1, {0.0, 0.1, 0.2, 0.1}), tile(2, {0.28, 0.1, 0.2, 0.1}), tile(3, {0.0, 0.8, 0.1, 0.1})},
       1000, 2000, false, {1, 2}},
      {"side by side unscaled with keywords",
       {tile(1, {0.0, 0.1, 0.2, 0.1}), tile(2, {0.28, 0.1, 0.2, 0.1}), tile(3, {0.0, 0.8, 0.3, 0.1})},
       1000, 2000, true, {3}},
      {"equal clusters: the larger area",
       {tile(1, {0.0, 0.0, 0.1, 0.1}), tile(2, {0.0, 0.1, 0.1, 0.1}), tile(3, {0.5, 0.5, 0.2, 0.1}),
        tile(4, {0.5, 0.6, 0.2, 0.1})},
       1000, 1000, false, {3, 4}},
      {"equal areas too: the earliest",
       {tile(1, {0.0, 0.0, 0.1, 0.1}), tile(2, {0.0, 0.1, 0.1, 0.1}), tile(3, {0.5, 0.5, 0.1, 0.1}),
        tile(4, {0.5, 0.6, 0.1, 0.1})},
       1000, 1000, false, {1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(refineScrollSelection(c.tiles, c.width, c.height, c.keywords, none)), c.kept) << c.name;
  }
}

TEST(ScrollSelectionRefinement, RanksClustersByTheReasoningsWords) {
  inference::CandidateTilesResponse answer;
  // Tiles 1 and 2 touch, as do 3 to 5, with a gap of 0.3 between the groups. "recent" and "orders"
  // occur in tile 1 in a different letter case, and that match must outweigh the other group's
  // third tile.
  answer.thoughtProcess = "The list of recent orders, below the header.";
  const std::vector<GridTile> tiles{tile(1, {0.1, 0.1, 0.8, 0.1}, "Recent Orders"), tile(2, {0.1, 0.2, 0.8, 0.1}, "Order #12"),
                                    tile(3, {0.1, 0.6, 0.8, 0.1}, "Help"), tile(4, {0.1, 0.7, 0.8, 0.1}, "Contact"),
                                    tile(5, {0.1, 0.8, 0.8, 0.1}, "About")};
  EXPECT_EQ(idsOf(refineScrollSelection(tiles, 1000, 2000, true, answer)), (std::vector<std::int64_t>{1, 2}));
  answer.thoughtProcess = " ... !! ";  // no words: the size rule decides
  EXPECT_EQ(idsOf(refineScrollSelection(tiles, 1000, 2000, true, answer)), (std::vector<std::int64_t>{3, 4, 5}));
}

TEST(ScrollSurfaces, OnlyTwoOrMoreCompleteSurfacesOfAnAreaInsideThePage) {
  inference::CandidateTilesResponse answer;
  // The second surface has only blanks as its sub-target and does not count, which leaves one
  // complete surface: too few for a multi-surface search.
  answer.surfaces = std::vector<inference::ScrollSurfaceGroup>{{"Left column", "Apples"}, {"Right column", " \n"}};
  EXPECT_FALSE(validScrollSurfaces(false, answer));
  answer.surfaces->push_back({"Carousel", "Pears"});
  EXPECT_EQ(validScrollSurfaces(false, answer)->size(), 2u);
  // The same two complete surfaces are refused once the area is the whole page.
  EXPECT_FALSE(validScrollSurfaces(true, answer));
  for (int i = 0; i < 20; ++i) answer.surfaces->push_back({"Surface " + std::to_string(i), "x"});
  // Every complete surface is kept, however many the answer names: a target in the last one is
  // still looked for.
  const auto kept = validScrollSurfaces(false, answer);
  // The answer now holds 23 surfaces: three named ones and twenty from the loop. Minus the blank
  // one, 22 remain.
  ASSERT_EQ(kept->size(), 22u);
  EXPECT_EQ(kept->back().label, "Surface 19");
}

// The selection against the loopback backend, over a grid the test makes.
class ScrollAreaSelection : public ::testing::Test {
 protected:
  testing::ScrollEngineWorld world;
  ScrollAreaQuery query;

  // The screenshot is half as wide as it is high, and the hint covers the whole screen. The tiles
  // stay empty here; each test or derived fixture has to supply its own grid.
  ScrollAreaSelection() {
    world.engine->setEventInjector(std::make_shared<rig::StubInjector>());
    query.listDescription = "settings list";
    query.direction = core::ScrollDirection::down;
    query.screenshot = rig::sharedImage(blank(100, 200));
    query.regionScreenshot = rig::sharedImage(blank(100, 200));
    query.gridImage = rig::sharedImage(blank(80, 80));
    query.hintBBox = {0, 0, 1, 1};
  }
  // The reply is captured by value, so it outlives this call. It sees the parameters of each
  // request, which lets a test answer the first request and the follow-ups differently under the
  // one prompt name.
  void answer(std::function<json(const json& params)> reply) {
    world.respond("listIdentificationV2", [reply](const auto& prompt) {
      return InferenceBackend::answer(reply(prompt.params).dump());
    });
  }
  std::optional<ListBoundingBoxV2Result> find() {
    return world.onEngine([&] { return findScrollArea(*world.engine, query); });
  }
  // Counts follow-up requests as well, since drilling into a container and locating a surface use
  // the same prompt; a count of 1 therefore proves that no second question was asked.
  std::size_t requests() { return world.prompts("listIdentificationV2").size(); }
};

// Ids 40 and 41 are not in the grid, so the diagnostics report an empty selection rather than the
// ids the answer gave.
TEST_F(ScrollAreaSelection, AnAnswerPickingNoKnownTileFailsWithItsReasonAndDiagnostics) {
  query.tiles = {tile(1, {0.1, 0.1, 0.8, 0.1}, "Wi-Fi\nnetworks"), tile(2, {0.1, 0.3, 0.8, 0.1})};
  query.until = " \n ";
  answer([](const json&) {
    return json{{"description", ""}, {"tileIds", {40, 41}}, {"userFacingReason", "  No list is visible.  "}};
  });
  EXPECT_FALSE(find());
  // The reason shown to the user is the answer's own, with the surrounding blanks trimmed.
  EXPECT_EQ(world.engine->status().pendingStepFailureReason, "No list is visible.");
  // The line break inside the tile text is folded into a space to keep the sample on one line, and
  // tile 2 has no text and so yields no sample.
  EXPECT_EQ(world.analysis(),
            "listBoundingBoxV2 FAILED (selectedIds=[]).\n- listDescription: \"settings list\"\n- direction: down\n"
            "- tiles.count: 2 (sent all to GPT)\n- hintBBox: {x:0.000,y:0.000,w:1.000,h:1.000}\n"
            "- OCR tile samples: Tile 1: \"Wi-Fi networks\"\n"
            "- Debug image: see `lastSecondaryGridImage` (composite screenshot + tile grid sent to GPT)");
  const auto sent = world.prompts("listIdentificationV2").at(0).params;
  EXPECT_FALSE(sent.contains("until"));  // blanks only
  EXPECT_EQ(sent["availableTileIds"], json::array({1, 2}));
  EXPECT_EQ(sent["tileMetadata"].get<std::string>(), *scrollTileMetadataJSON(query.tiles));
}

TEST_F(ScrollAreaSelection, DiagnosticsListTwelveSamplesOfSixtyCharacters) {
  // Each text is one letter repeated 70 times, ten more than a sample may hold. Tile 1 gets 'a' +
  // 1, hence the 'b' looked for below.
  for (int i = 1; i <= 20; ++i) query.tiles.push_back(tile(i, {0.1, 0.04 * i, 0.8, 0.03}, std::string(70, 'a' + i % 26)));
  answer([](const json&) { return json{{"description", ""}, {"tileIds", json::array()}}; });
  EXPECT_FALSE(find());
  const auto text = world.analysis();
  // The 9 is the length of "samples: ": it moves the start past the label and is taken off the
  // length again.
  const auto samples = text.substr(text.find("samples: ") + 9, text.find("\n- Debug") - text.find("samples: ") - 9);
  // Starts at 1 because n samples are joined by n - 1 separators.
  std::size_t count = 1;
  for (std::size_t at = samples.find(" | "); at != std::string::npos; at = samples.find(" | ", at + 1)) ++count;
  EXPECT_EQ(count, 12u);
  // The closing quote directly after the sixtieth letter shows that the text is cut there and no
  // ellipsis is added.
  EXPECT_NE(samples.find("Tile 1: \"" + std::string(60, 'b') + "\""), std::string::npos);
}

// Only tiles 1 and 2 are picked, a strip 0.3 wide and 0.05 high, yet the area becomes the union of
// the whole grid: x from 0.05 to 0.95 and y from 0.1 to 0.9. The surface type is accepted as
// "FullPage", so its letter case does not matter.
TEST_F(ScrollAreaSelection, AFullPageAnswerOfSmallTilesCoversTheWholeGrid) {
  query.tiles = {tile(1, {0.1, 0.1, 0.15, 0.05}), tile(2, {0.25, 0.1, 0.15, 0.05}), tile(3, {0.05, 0.8, 0.9, 0.1})};
  answer([](const json&) {
    return json{{"description", ""}, {"tileIds", {1, 2}}, {"scrollSurfaceType", "FullPage"},
                {"searchType", "ItemScan"}, {"searchTargets", {"Privacy"}}};
  });
  const auto result = find();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->isFullPageScroll);
  EXPECT_EQ(result->bounds, (base::NormalizedRect{0.05, 0.1, 0.9, 0.8}));
  ASSERT_EQ(result->surfaces.size(), 1u);
  EXPECT_EQ(result->surfaces[0], (ResolvedScrollSurface{result->bounds, ""}));
  EXPECT_EQ(result->searchType, core::ScrollSearchType::general);  // the case of "itemScan" matters
  // The targets belong to an item scan; with the search type falling back to general, "Privacy" is
  // dropped.
  EXPECT_TRUE(result->searchTargets.empty());
  EXPECT_EQ(world.analysis(), "listIdentificationPromptV2: selectedIds=[1, 2, 3]");
}

TEST_F(ScrollAreaSelection, ASmallRowIsTheAreaWithoutASecondRequest) {
  query.tiles = {tile(1, {0.1, 0.1, 0.2, 0.1}), tile(2, {0.1, 0.5, 0.8, 0.05})};
  answer([](const json&) {
    return json{{"description", ""}, {"tileIds", {2}}, {"searchType", "itemScan"}, {"searchTargets", {"A", "B"}}};
  });
  const auto result = find();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->bounds, (base::NormalizedRect{0.1, 0.5, 0.8, 0.05}));
  EXPECT_EQ(result->searchType, core::ScrollSearchType::itemScan);
  EXPECT_EQ(result->searchTargets, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(requests(), 1u);
}

// A container holding twelve rows; the second request is over the rows, numbered 10k + n.
class ContainerPick : public ScrollAreaSelection {
 protected:
  // The rows have ids 2 to 13 and run from 0.12 to 0.95, all inside the container, which ends at
  // 0.95. The header ends at 0.08, above the container's top at 0.1, so it is no child of it.
  ContainerPick() {
    query.tiles.push_back(tile(1, {0.02, 0.1, 0.96, 0.85}));
    for (int i = 0; i < 12; ++i) query.tiles.push_back(tile(2 + i, {0.05, 0.12 + 0.07 * i, 0.9, 0.06}, "Row " + std::to_string(i)));
    query.tiles.push_back(tile(20, {0.0, 0.0, 1.0, 0.08}, "Header"));
  }
};

TEST_F(ContainerPick, DrillsIntoTheContainerAndTakesTheRowsPicked) {
  answer([](const json& params) {
    // Container, twelve rows and header make 14 ids, which marks the first request; the one over
    // the rows alone offers fewer.
    if (params["availableTileIds"].size() == 14) return json{{"description", ""}, {"tileIds", {1}}};
    EXPECT_EQ(params["hintBBox"], (json{{"x", 0.02}, {"y", 0.1}, {"width", 0.96}, {"height", 0.85}}));
    // These are ids of the second grid, where 10 is the first row. Tile 10 of the first grid would
    // start at 0.12 + 0.07 * 8 = 0.68, but the bounds below start at 0.12, so the ids must be read
    // against the renumbered rows.
    return json{{"description", ""}, {"tileIds", {10, 11, 12, 13}}, {"scrollSurfaceType", "fullPage"}};
  });
  const auto result = find();
  ASSERT_TRUE(result);
  EXPECT_EQ(requests(), 2u);
  EXPECT_NEAR(result->bounds.y, 0.12, 1e-9);
  // The bottom of the fourth row: 0.12 + 0.21 + 0.06 = 0.39.
  EXPECT_NEAR(result->bounds.maxY(), 0.12 + 0.07 * 3 + 0.06, 1e-9);
  EXPECT_FALSE(result->isFullPageScroll);  // the second answer's flag never reaches the result
  EXPECT_EQ(world.analysis(), "listIdentificationPromptV2: selectedIds=[10, 11, 12, 13]");
}

// A second answer that narrows the list to one thin row is not taken as the area; the container's
// own box is returned, although the second request was made.
TEST_F(ContainerPick, AFlatPickOfChildrenLeavesTheContainer) {
  answer([](const json& params) {
    if (params["availableTileIds"].size() == 14) return json{{"description", ""}, {"tileIds", {1}}};
    return json{{"description", ""}, {"tileIds", {10}}};  // 0.9 wide, 0.06 high
  });
  const auto result = find();
  ASSERT_TRUE(result);
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(result->bounds, (base::NormalizedRect{0.02, 0.1, 0.96, 0.85}));
}

// Two columns answered by surface: each surface request carries its label and no until.
class SurfacePick : public ScrollAreaSelection {
 protected:
  // Tile 4 starts at 0.8 and is 0.3 wide, so it reaches 1.1 and exercises the clamping to the
  // screen.
  SurfacePick() {
    query.until = "Apples and Pears";
    query.tiles = {tile(1, {0.0, 0.1, 0.5, 0.2}), tile(2, {0.0, 0.3, 0.5, 0.2}), tile(3, {0.5, 0.1, 0.5, 0.2}),
                   tile(4, {0.8, 0.3, 0.3, 0.2})};
  }
  // The first request is recognised by the query's own description; a surface request carries the
  // label in that place. The first answer picks no tiles, so its surfaces alone must carry the
  // selection.
  void answerSurfaces(std::function<json(const std::string& label)> surface) {
    answer([surface](const json& params) {
      const auto description = params["listDescription"].get<std::string>();
      if (description == "settings list") {
        return json{{"description", ""},
                    {"tileIds", json::array()},
                    {"searchType", "general"},
                    {"surfaces", {{{"label", "Left column"}, {"subTarget", "Apples"}},
                                  {{"label", "Right column"}, {"subTarget", "Pears"}}}}};
      }
      EXPECT_FALSE(params.contains("until"));
      return surface(description);
    });
  }
};

// The backend's time: each surface request takes one second of it, and requests in flight
// together share that second. It moves once every expected request is waiting, or for a lone
// request after a real moment, so requests made one after the other take a second each.
class BackendTime {
 public:
  explicit BackendTime(int parties) : parties_(parties) {}
  // With two parties at once, both compute wake = 1 and the second arrival moves the clock to 1.
  // One after the other, each waits in vain for a partner, and the clock ends at 2.
  void take() {
    std::unique_lock lock(mutex_);
    // Fixed under the lock before waiting, so callers that overlap aim for the same second instead
    // of adding one each.
    const int wake = seconds_ + 1;
    if (++waiting_ == parties_) {
      seconds_ = wake;
      changed_.notify_all();
    } else if (!changed_.wait_for(lock, std::chrono::seconds(3), [&] { return seconds_ >= wake; })) {
      seconds_ = std::max(seconds_ + 1, wake);
    }
    // The wait has taken the lock again by now, so the count is still guarded. Leaving it raised
    // would let a later lone request pass for a full party.
    --waiting_;
  }
  int seconds() {
    std::lock_guard lock(mutex_);
    return seconds_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int parties_;
  int waiting_ = 0;
  int seconds_ = 0;
};

TEST_F(SurfacePick, BothSurfacesAreAskedAtOnceAndKeepTheirOrder) {
  // Shared ownership, because the callback is copied into the backend's handler while the test
  // still reads the clock at the end.
  auto backendTime = std::make_shared<BackendTime>(2);
  answerSurfaces([backendTime](const std::string& label) {
    backendTime->take();
    if (label == "Left column") return json{{"description", ""}, {"tileIds", {1, 2}}};
    return json{{"description", ""}, {"tileIds", {4}}};  // reaches past the right edge
  });
  const auto result = find();
  ASSERT_TRUE(result);
  EXPECT_EQ(backendTime->seconds(), 1);  // one after the other it would be 2
  ASSERT_EQ(result->surfaces.size(), 2u);
  // The union of tiles 1 and 2: two heights of 0.2 stacked from 0.1 give 0.4.
  EXPECT_EQ(result->surfaces[0], (ResolvedScrollSurface{{0.0, 0.1, 0.5, 0.4}, "Apples"}));
  EXPECT_NEAR(result->surfaces[1].bounds.width, 0.2, 1e-12);  // clamped to the screen
  EXPECT_EQ(result->surfaces[1].subTarget, "Pears");
  EXPECT_FALSE(result->isFullPageScroll);
  EXPECT_NEAR(result->bounds.maxX(), 1.0, 1e-12);
  // One request for the selection and one for each of the two surfaces.
  EXPECT_EQ(requests(), 3u);
}

// The left column is found, but 99 is no tile of the grid. A partial result is not returned: the
// whole selection yields nothing, and the message names the missing surface.
TEST_F(SurfacePick, AMissingSurfaceAbandonsTheSelection) {
  answerSurfaces([](const std::string& label) {
    if (label == "Right column") return json{{"description", ""}, {"tileIds", {99}}};
    return json{{"description", ""}, {"tileIds", {1}}};
  });
  EXPECT_FALSE(find());
  EXPECT_EQ(world.analysis(), "Multi-surface scroll: couldn't locate 'Right column' on this screen. Aborting.");
}

// Each surface request is reported as every scroll-selection request is: the answer's tiles in
// its own order, its offset and reasoning; a request that failed for good by its error alone,
// and kept as the reason the AI could not be asked.
TEST_F(SurfacePick, EachSurfaceRequestIsReportedAsAScrollSelection) {
  // Keeps each published text, because lastAnalysisResult itself holds only the latest one. It is
  // declared before the watch and so is destroyed after it, which matters as the callback writes
  // to it by reference.
  std::vector<std::string> texts;
  auto watch = world.engine->watchStatus(&EngineStatus::lastAnalysisResult, [&](const std::optional<std::string>& text) {
    if (text) texts.push_back(*text);
  });
  const auto first = json{{"description", ""},
                          {"tileIds", json::array()},
                          {"surfaces", {{{"label", "Left column"}, {"subTarget", "Apples"}},
                                        {{"label", "Right column"}, {"subTarget", "Pears"}}}}};
  // Atomic because the backend's handler may read it on another thread than the test that sets it.
  std::atomic<bool> rightFails = false;
  world.respond("listIdentificationV2", [&](const auto& prompt) {
    const auto label = prompt.params["listDescription"].template get<std::string>();
    if (label == "settings list") return InferenceBackend::answer(first.dump());
    if (label == "Left column") {
      return InferenceBackend::answer(
          json{{"description", "Left column"}, {"tileIds", {2, 1}}, {"thoughtProcess", "two rows"}}.dump());
    }
    // The transport succeeds with status 200, but the body has no result, so the failure arises
    // when the response is read.
    if (rightFails) return InferenceBackend::reply(200, R"({"success":true})");
    return InferenceBackend::answer(
        json{{"description", "Right column"}, {"tileIds", {4}}, {"suggestedTouchOffset", {{"x", 0.5}, {"y", 0.25}}}}
            .dump());
  });
  const std::string left =
      "[AI] ListV2 scrollSelection: 'Left column'\nDescription: Left column, Tiles: [2, 1], Thought process: two rows";
  // Runs the work due on world.main first, so that updates still queued there are in the list
  // before it is searched. Only presence is checked, not the position among the other reports.
  const auto reported = [&](const std::string& text) {
    world.main->runDue();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };

  ASSERT_TRUE(find());
  EXPECT_TRUE(reported(left));
  EXPECT_TRUE(reported("[AI] ListV2 scrollSelection: 'Right column'\nDescription: Right column, Tiles: [4], "
                       "suggestedTouchOffset: (0.5, 0.25), Thought process: N/A"));

  // Without this the left column's report from the first run would satisfy the check after the
  // second.
  texts.clear();
  rightFails = true;
  // The successful run left no reason behind, so the one found afterwards comes from the failing
  // run.
  EXPECT_FALSE(bookkeepingOf(*world.engine).aiUnavailableReason);
  EXPECT_FALSE(find());
  EXPECT_TRUE(reported(left));
  EXPECT_TRUE(reported("Error: Invalid response: No result in response"));
  // The failure is kept as every request's is, for the step's reason.
  EXPECT_TRUE(bookkeepingOf(*world.engine).aiUnavailableReason);
  EXPECT_TRUE(bookkeepingOf(*world.engine).lastAIFailure);
  EXPECT_EQ(texts.back(), "Multi-surface scroll: couldn't locate 'Right column' on this screen. Aborting.");
}

}  // namespace
}  // namespace quarnel::automation::scroll
