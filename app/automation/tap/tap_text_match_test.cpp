/*
 * Checks how a tap's grid is narrowed before the AI is asked: frames are dropped, the words to
 * match are drawn out of the target, and labels are held to the whole-label rule. The helpers
 * build tiles from a box and, where wanted, a text, so the expected results follow from numbers
 * written in the tests. The plain functions are called directly; the engine tests put a vision map
 * into the engine, run a step of its tap road and read back the match, the map and the status
 * lines. Status lines outlast a call, so a test clears them before it asserts that a step wrote
 * nothing.
 */
#include "app/automation/tap/tap_text_match.hpp"

#include <clocale>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::automation {
namespace {

vision::GridTile tileAt(std::int64_t id, base::NormalizedRect box) {
  vision::GridTile tile;
  tile.id = id;
  tile.contour.boundingBox = box;
  tile.image = vision::Image::fromPixels(cv::Mat(40, 60, CV_8UC4, cv::Scalar(200, 120, 40, 255)));
  return tile;
}

// A frame and `others` small tiles, `inside` of them within the frame.
std::vector<vision::GridTile> grid(int others, int inside) {
  // The frame has id 1 and spans 0.1 to 0.6 on both axes; the small tiles count on from id 2.
  // grid(10, 7) thus gives 11 tiles, and the frame holds 7 of the 10 others.
  std::vector<vision::GridTile> tiles{tileAt(1, {0.1, 0.1, 0.5, 0.5})};
  for (int i = 0; i < others; ++i) {
    // Inside tiles stand side by side in one row, the first touching the frame's left edge; the
    // rest form a column at x = 0.7, clear of the frame. No small tile holds another, so only the
    // frame can be a container. The row has room for twelve tiles before it leaves the frame.
    const double x = i < inside ? 0.1 + 0.04 * i : 0.7;
    const double y = i < inside ? 0.2 : 0.05 + 0.08 * i;
    tiles.push_back(tileAt(i + 2, {x, y, 0.04, 0.05}));
  }
  return tiles;
}

std::vector<std::int64_t> ids(const std::vector<vision::GridTile>& tiles) {
  std::vector<std::int64_t> out;
  for (const auto& tile : tiles) out.push_back(tile.id);
  return out;
}

TEST(ContainerFilter, DropsOnlyFramesAroundMostOtherTiles) {
  struct Case {
    const char* name;
    std::vector<vision::GridTile> tiles;
    std::vector<std::int64_t> removed;
  };
  // The two ten-tile grids straddle the threshold: 7 of 10 reaches 0.7, 6 of 10 does not. The
  // frame of three tiles holds 2 of 2 and is spared only by the size of the grid. Equal boxes all
  // hold one another, so dropping containers would leave nothing. In the edge case 3 of 4 others
  // lie inside, a share of 0.75, and all three touch the frame's border, so a strict comparison
  // would count none of them.
  const Case cases[] = {
      {"three tiles, one around the other two", grid(2, 2), {}},
      {"around 7 of 10", grid(10, 7), {1}},
      {"around 6 of 10", grid(10, 6), {}},
      {"all boxes equal", {tileAt(1, {0, 0, 1, 1}), tileAt(2, {0, 0, 1, 1}), tileAt(3, {0, 0, 1, 1}),
                           tileAt(4, {0, 0, 1, 1})}, {}},
      // Edges touching the frame count as inside.
      {"edge contact", {tileAt(1, {0, 0, 0.5, 0.5}), tileAt(2, {0, 0, 0.1, 0.1}), tileAt(3, {0.4, 0.4, 0.1, 0.1}),
                        tileAt(4, {0.2, 0, 0.1, 0.5}), tileAt(5, {0.8, 0.8, 0.1, 0.1})}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = filterContainerTiles(c.tiles, kContainerThreshold);
    EXPECT_EQ(result.removedIds, c.removed);
    // The expected ids are the input's with the removed ones taken out, so the comparison checks
    // the grid order too.
    auto expectedKept = ids(c.tiles);
    std::erase_if(expectedKept, [&](auto id) { return std::ranges::count(c.removed, id) > 0; });
    EXPECT_EQ(ids(result.kept), expectedKept);
  }
}

TEST(TapMatchText, TakesTheQuotedPartOrTheWholeTarget) {
  // The apostrophe in "don't" touches letters on both sides, so it opens no quotation and 'Log in'
  // is still found. The one in "users'" follows a letter and has no partner, so the whole target
  // is taken.
  const std::pair<const char*, const char*> cases[] = {
      {"Tap the 'Wi-Fi' row in Settings", "Wi-Fi"},
      {"Tap the \u2018Wi-Fi\u2019 row", "Wi-Fi"},
      {"don't tap 'Log in' yet", "Log in"},
      {"Press \"Continue\" below", "Continue"},
      {"Press \u201CContinue\u201D", "Continue"},
      {"the users' list", "the users' list"},
      {"Log in", "Log in"},
      // A backtick quotes like any quote: the label decides by its text.
      {"Tap `Continue`", "Continue"},
      {"Icon/image for list item showing `Maps` for application name", "Maps"},
  };
  for (const auto& [target, text] : cases) EXPECT_EQ(tapMatchText(target), text) << target;
}

class Unreadable final : public vision::TextRecognizer {
 public:
  std::vector<vision::TextObservation> recognize(const vision::Image&) override { return {}; }
};

// An engine that reads no text off its screenshots; the tests hand it the vision map.
class TapEngine : public ::testing::Test {
 protected:
  // Static because it runs while the fixture is still being built, to supply the engine's
  // constructor argument. The clock and the file manager go in as plain pointers, so they have to
  // outlive the engine.
  static AutomationCommandCenter::Dependencies dependencies(base::Clock& clock, projects::ProjectFileManager& files) {
    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = std::make_shared<testing::ManualExecutor>();
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.recognizer = std::make_shared<Unreadable>();
    return deps;
  }
  // The order of these members matters: the engine is built from the clock and the files above it,
  // and destruction runs in reverse, so the engine goes first while what it points to still
  // exists.
  testing::TemporaryHome home;
  base::ManualClock clock;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  AutomationCommandCenter engine{dependencies(clock, files)};
};

using ContainerFilterOfTheMap = TapEngine;

TEST_F(ContainerFilterOfTheMap, NarrowsTheVisionMapAndSaysSo) {
  auto image = std::make_shared<const vision::Image>(vision::Image::fromPixels(cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(255))));

  engine.update(&ScreenAnalysis::lastVisionMap,
                TileMap{image, std::make_shared<const std::vector<vision::GridTile>>(grid(10, 7))});
  engine.tap().filterContainersOfVisionMap();
  ASSERT_TRUE(engine.analysis().lastVisionMap);
  EXPECT_EQ(ids(*engine.analysis().lastVisionMap->tiles), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Pointers are compared here: once a tile is removed, a new image object stands in the map.
  EXPECT_NE(engine.analysis().lastVisionMap->image, image);
  EXPECT_EQ(engine.status().currentAction, "Filtered grid: removed 1 container regions (kept 10 of 11)");

  // Without this reset the last check could not tell a pass that says nothing from the message
  // left by the first one.
  engine.update(&EngineStatus::currentAction, std::nullopt);
  engine.update(&ScreenAnalysis::lastVisionMap,
                TileMap{image, std::make_shared<const std::vector<vision::GridTile>>(grid(10, 6))});
  engine.tap().filterContainersOfVisionMap();
  EXPECT_EQ(engine.analysis().lastVisionMap->image, image);
  EXPECT_EQ(engine.analysis().lastVisionMap->tiles->size(), 11u);
  EXPECT_FALSE(engine.status().currentAction);
}

using TapTextMatchStage = TapEngine;

vision::GridTile textTile(std::int64_t id, base::NormalizedRect box, const char* text) {
  auto tile = tileAt(id, box);
  tile.contour.ocrResult = vision::OCRResult{box, text, {}};
  return tile;
}

TEST_F(TapTextMatchStage, AVerbatimTextIsAnExactMatchAndOtherTargetsKeepTheGrid) {
  EXPECT_FALSE(engine.tap().matchTapTargetText("Log in").exact);  // no map yet

  auto image = std::make_shared<const vision::Image>(vision::Image::fromPixels(cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(255))));
  // Only tile 4 reads "Log in". Tile 3 overlaps it slightly (it ends at 0.46, tile 4 starts at
  // 0.45), and tile 6 has no text at all.
  auto tiles = std::make_shared<const std::vector<vision::GridTile>>(std::vector<vision::GridTile>{
      textTile(1, {0.1, 0.1, 0.8, 0.05}, "Welcome back"), textTile(2, {0.1, 0.3, 0.8, 0.06}, "Email"),
      textTile(3, {0.1, 0.4, 0.8, 0.06}, "Password"), textTile(4, {0.1, 0.45, 0.8, 0.07}, "Log in"),
      textTile(5, {0.1, 0.55, 0.8, 0.04}, "Forgot password?"), tileAt(6, {0.4, 0.8, 0.1, 0.05})});
  engine.update(&ScreenAnalysis::lastVisionMap, TileMap{image, tiles});

  // A backtick quotes as any quote does (the App Library's list rows are named that way).
  for (const char* target : {"Log in", "the 'Log in' button", "`Log in`", "list item showing `Log in` for the name"}) {
    SCOPED_TRACE(target);
    const auto match = engine.tap().matchTapTargetText(target);
    ASSERT_TRUE(match.exact);
    EXPECT_EQ(match.exact->id, 4);
    EXPECT_EQ(engine.status().lastAnalysisResult, "[OCRFilter] Exact match: tile 4 ('Log in')");
  }

  engine.update(&EngineStatus::lastAnalysisResult, std::nullopt);
  const auto none = engine.tap().matchTapTargetText("the gear icon");
  EXPECT_FALSE(none.exact);
  // Shared pointers are compared, so the candidates must be the very grid of the map and not an
  // equal copy.
  EXPECT_EQ(none.candidates.tiles, tiles);  // the whole grid stays the candidate set
  EXPECT_FALSE(engine.status().lastAnalysisResult);
}

// Of two labels holding the target, the one that is the target trimmed and regardless of case,
// the same in every locale; a vertical tab is no space a label is trimmed of.
TEST_F(TapTextMatchStage, AWholeLabelMatchesTrimmedAndRegardlessOfCaseInEveryLocale) {
  auto image = std::make_shared<const vision::Image>(vision::Image::fromPixels(cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(255))));
  struct Case {
    const char* label;
    const char* target;
    bool exact;
  };
  for (const char* locale : {"C", "C.utf8"}) {
    // setlocale returns null where the system lacks the locale; that round is skipped rather than
    // failed.
    if (!std::setlocale(LC_ALL, locale)) continue;
    // The literals are split after the hex escapes because C and c are hex digits too and would be
    // read as part of the escape. In the fourth row the accented letter itself differs in case,
    // which has to match in the "C" locale as well.
    for (const auto& c : std::vector<Case>{{" SETTINGS\t\r\n", "settings", true},
                                           {"Settings", "SETTINGS", true},
                                           {"\xC3\x89" "CLAIR", "\xC3\x89" "clair", true},
                                           {"\xC3\x89" "CLAIR", "\xC3\xA9" "clair", true},
                                           {"\vSettings", "settings", false}}) {
      SCOPED_TRACE(std::string(locale) + ": " + c.label + " / " + c.target);
      // Both labels hold the target, so the text filter leaves both and the whole label decides.
      engine.update(&ScreenAnalysis::lastVisionMap,
                    TileMap{image, std::make_shared<const std::vector<vision::GridTile>>(std::vector<vision::GridTile>{
                                       textTile(1, {0.1, 0.1, 0.8, 0.05}, (std::string("More ") + c.label).c_str()),
                                       textTile(2, {0.1, 0.3, 0.8, 0.06}, c.label)})});
      const auto match = engine.tap().matchTapTargetText(c.target);
      // The "More " tile is never the whole label, so a match must be tile 2, and the vertical tab
      // row must give none.
      EXPECT_EQ(match.exact ? std::optional(match.exact->id) : std::nullopt,
                c.exact ? std::optional<std::int64_t>(2) : std::nullopt);
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, "C");
}

// Text alone decides only when exactly one element carries the target's whole label.
TEST(WholeLabelRule, DecidesOnlyOnOneElementOfTheWholeLabel) {
  using vision::OCRFilterResult;
  // The text tile 3 lies wholly inside row 2, as a control and its caption do, while tile 4 stands
  // apart further down.
  const auto header = textTile(1, {0.1, 0.05, 0.8, 0.05}, "Bluetooth settings");
  const auto row = textTile(2, {0.1, 0.5, 0.8, 0.06}, "bluetooth ");
  const auto rowText = textTile(3, {0.15, 0.51, 0.3, 0.04}, "Bluetooth");
  const auto lower = textTile(4, {0.1, 0.8, 0.8, 0.06}, "Bluetooth");
  struct Case {
    const char* name;
    OCRFilterResult found;
    std::optional<std::int64_t> exact;
    std::optional<std::string> finding;
  };
  // Nested tiles of one label count as one element, and the inner text tile is the one tapped: row
  // and rowText give 3. With tile 4 added there are two elements, not three, and the finding names
  // their places from top to bottom; the header is not counted, as its label is longer.
  const Case cases[] = {
      {"a longer label the filter called exact", OCRFilterResult::exactMatch(header), std::nullopt,
       "no element is labelled \"Bluetooth\"; \"Bluetooth settings\" contains it"},
      {"one whole label beside a longer one", OCRFilterResult::filteredCandidates({header, row}), 2, std::nullopt},
      {"a control and its own text tile", OCRFilterResult::filteredCandidates({row, rowText}), 3, std::nullopt},
      {"two elements of the label", OCRFilterResult::filteredCandidates({header, row, rowText, lower}), std::nullopt,
       "2 elements on the screen are labelled \"Bluetooth\" (in the middle, near the bottom)"},
      {"no help from the filter", OCRFilterResult::noFiltering(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decided = decideByWholeLabel(c.found, "Bluetooth");
    EXPECT_EQ(decided.exact ? std::optional(decided.exact->id) : std::nullopt, c.exact);
    EXPECT_EQ(decided.finding, c.finding);
    if (!c.exact) EXPECT_EQ(decided.candidates.size(), c.found.tiles.size());
  }
  // Runs of spaces and tabs inside a label shrink to one space, but a line break inside does not
  // equal a space. A target of blanks alone matches no label.
  EXPECT_TRUE(isWholeLabel(" Try  it\tout\n", "try it out"));
  EXPECT_FALSE(isWholeLabel("Try it out now", "Try it out"));
  EXPECT_FALSE(isWholeLabel("Try it\nout", "Try it out"));
  EXPECT_FALSE(isWholeLabel("anything", "  "));
}

}  // namespace
}  // namespace quarnel::automation
