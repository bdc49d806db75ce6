// A label that stands once, whole, on a line of its own inside a larger element is tapped by its
// text alone, on the stand-in Android device with real recognition: an operation's summary
// under its method and path in one card, a button on the row of a heading. Beside them stand
// labels that merely hold the target's words, which never decide.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "app/automation/tap/tap_line_match.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_text_match.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

using testing::ElementShape;
using testing::PixelRect;
using testing::Rgb;
using testing::Screen;
using testing::ScreenElement;

using rig::kHeight;
using rig::kWidth;

ScreenElement label(const std::string& words, PixelRect frame, double size, Rgb colour = {30, 30, 30}, bool bold = false) {
  return {.text = words, .frame = frame, .textColor = colour, .fontSize = size, .bold = bold,
          .alignment = testing::TextAlignment::leading};
}

// One operation of an API reference: a framed card with a coloured method pill and the path on
// its first line, the summary under the path.
void addOperation(Screen& screen, int y, const std::string& method, Rgb colour, const std::string& path,
                  const std::string& summary) {
  screen.elements.push_back({.text = "", .frame = {20, y, 500, 104}, .shape = ElementShape::filledRectangle,
                             .fill = {236, 243, 252}});
  screen.elements.push_back({.text = "", .frame = {20, y, 500, 104}, .shape = ElementShape::outlinedRectangle,
                             .fill = colour});
  screen.elements.push_back({.text = method, .frame = {34, y + 30, 96, 44}, .shape = ElementShape::roundedRectangle,
                             .fill = colour, .textColor = {255, 255, 255}, .fontSize = 24, .bold = true});
  // Set tight, as API references set them: the path's descenders all but touch the summary.
  screen.elements.push_back(label(path, {146, y + 16, 360, 30}, 24, {40, 40, 40}, true));
  screen.elements.push_back(label(summary, {146, y + 46, 360, 34}, 26, {60, 60, 60}));
}

constexpr int kListY = 150, kCreateY = 290, kFindY = 430, kParametersY = 600;
constexpr Rgb kGet{73, 144, 226}, kPost{73, 180, 130};

Screen apiReference(bool summaryTwice = false) {
  Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back(label("pets", {30, 60, 300, 60}, 44, {30, 30, 30}, true));
  addOperation(screen, kListY, "GET", kGet, "/pets", "List all pets");
  addOperation(screen, kCreateY, "POST", kPost, "/pets", summaryTwice ? "List all pets" : "Create a pet");
  addOperation(screen, kFindY, "GET", kGet, "/pets/{petId}", "Find a pet by id");
  // A heading and a button on one row of one frame.
  screen.elements.push_back({.text = "", .frame = {20, kParametersY, 500, 90}, .shape = ElementShape::outlinedRectangle,
                             .fill = {200, 200, 200}});
  screen.elements.push_back(label("Parameters", {36, kParametersY + 22, 200, 46}, 30, {30, 30, 30}, true));
  screen.elements.push_back({.text = "Try it out", .frame = {350, kParametersY + 18, 150, 54},
                             .shape = ElementShape::outlinedRectangle, .fill = {90, 90, 90}, .fontSize = 26});
  // Lines that hold the targets' words without being their labels.
  screen.elements.push_back(label("Returns the pets of the shop: list all pets at once", {30, 730, 480, 40}, 22));
  screen.elements.push_back(label("Try it out first, then execute", {30, 780, 480, 40}, 22, {110, 110, 110}));
  return screen;
}

nlohmann::json referenceScreens(const Screen& screen) { return {{"main", testing::android::scenarioScreen(screen)}}; }

// A tile of recognised words, each given as its text and its box's left edge and top; every
// letter is 0.01 wide and every word 0.02 high.
vision::GridTile wordsTile(std::int64_t id, const std::string& text,
                           const std::vector<std::tuple<std::string, double, double>>& words) {
  vision::GridTile tile;
  tile.id = id;
  vision::OCRResult result{{}, text, {}};
  for (const auto& [word, x, y] : words) {
    const base::NormalizedRect box{x, y, 0.01 * static_cast<double>(word.size()), 0.02};
    result.rect = result.wordRects.empty() ? box : result.rect.united(box);
    result.wordRects.push_back({base::Uuid::random(), box, word});
  }
  tile.contour.boundingBox = result.rect;
  tile.contour.ocrResult = std::move(result);
  return tile;
}

TEST(WholeLabelLines, FindsTheLabelOnlyWhereItIsAWholeLineOfItsElement) {
  struct Case {
    const char* name;
    std::vector<vision::GridTile> tiles;
    const char* target;
    std::vector<std::int64_t> found;  // the tiles of the places, in order
  };
  const auto card = wordsTile(1, "/order/{orderId} Find order by ID",
                              {{"order", 0.31, 0.5}, {"orderId", 0.38, 0.5}, {"Find", 0.3, 0.53}, {"order", 0.35, 0.53},
                               {"by", 0.41, 0.53}, {"ID", 0.44, 0.53}});
  const auto row = wordsTile(2, "Parameters Try it out",
                             {{"Parameters", 0.05, 0.7}, {"Try", 0.6, 0.7}, {"it", 0.64, 0.7}, {"out", 0.67, 0.7}});
  const Case cases[] = {
      {"the second line of a card", {card}, "find order by id", {1}},
      {"a word of a path is no line of its own", {card}, "order", {}},
      {"a button far along a heading's row", {row}, "Try it out", {2}},
      {"the row's words are not one line", {row}, "Parameters Try it out", {}},
      {"a card and its text tile are one place, the text tile's",
       {card, wordsTile(3, "Find order by ID", {{"Find", 0.3, 0.53}, {"order", 0.35, 0.53}, {"by", 0.41, 0.53},
                                                 {"ID", 0.44, 0.53}})},
       "Find order by ID", {3}},
      {"two cards of one summary are two places",
       {card, wordsTile(4, "/order Find order by ID", {{"order", 0.31, 0.8}, {"Find", 0.3, 0.83}, {"order", 0.35, 0.83},
                                                        {"by", 0.41, 0.83}, {"ID", 0.44, 0.83}})},
       "Find order by ID", {1, 4}},
      {"words read twice in a merged tile count once",
       {wordsTile(5, "Execute Execute", {{"Execute", 0.3, 0.4}, {"Execute", 0.3, 0.4}})}, "Execute", {5}},
      {"words that are not the tile's text are not trusted",
       {wordsTile(6, "Cancel", {{"Execute", 0.3, 0.4}})}, "Execute", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> found;
    for (const auto& place : wholeLabelLines(c.tiles, c.target)) found.push_back(place.tile.id);
    EXPECT_EQ(found, c.found);
  }
}

// Lines and tiles of the whole label together: one place decides, several are the AI's choice.
TEST(WholeLabelLines, OnePlaceDecidesAndSeveralAreNamed) {
  const auto card = wordsTile(1, "/pets Try it out", {{"pets", 0.31, 0.2}, {"Try", 0.3, 0.23}, {"it", 0.34, 0.23},
                                                      {"out", 0.37, 0.23}});
  // A button whose label wraps: its words stand on two rows.
  const auto wrapped = wordsTile(2, "Try it out", {{"Try", 0.3, 0.6}, {"it", 0.34, 0.6}, {"out", 0.3, 0.63}});
  struct Case {
    const char* name;
    std::vector<vision::GridTile> tiles;
    std::optional<vision::GridTile> exact;  // what the tiles' whole labels decided
    std::optional<std::int64_t> decided;
    bool onLine;
    std::optional<std::string> finding;
  };
  const Case cases[] = {
      {"a line alone", {card}, std::nullopt, 1, true, std::nullopt},
      {"a tile of the label and nothing else", {wrapped}, wrapped, 2, false, std::nullopt},
      {"a wrapped tile and a line elsewhere", {card, wrapped}, wrapped, std::nullopt, false,
       "2 elements on the screen are labelled \"Try it out\" (near the top, in the middle)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WholeLabelOutcome outcome;
    outcome.exact = c.exact;
    bool onLine = true;
    decideByWholeLabelLines(outcome, wholeLabelLines(c.tiles, "Try it out"), "Try it out", onLine);
    EXPECT_EQ(outcome.exact ? std::optional(outcome.exact->id) : std::nullopt, c.decided);
    EXPECT_EQ(onLine, c.onLine);
    EXPECT_EQ(outcome.finding, c.finding);
    if (c.onLine) EXPECT_EQ(outcome.exact->contour.ocrResult->text, "Try it out");
  }
}

struct LabelOnALine : ::testing::Test, rig::DeviceWorld {
  bool analyze(const std::string& target) {
    return onEngine(
        [&] { return engine->tap().analyzeTapTarget(target, core::RegionOfInterest::all, 1, false, false); });
  }
};

TEST_F(LabelOnALine, ALabelShownOnceOnItsOwnLineIsTappedThereByItsText) {
  start(referenceScreens(apiReference()), "main", kWidth, kHeight);
  struct Case {
    const char* target;
    PixelRect line;  // where the label stands
  };
  const Case cases[] = {
      // Read with their paths as one element of two lines.
      {"Tap 'Create a pet'", {146, kCreateY + 40, 360, 44}},
      {"Find a pet by id", {146, kFindY + 40, 360, 44}},
      // Elements of their own: as before.
      {"Tap 'List all pets'", {146, kListY + 40, 360, 44}},
      {"the 'Try it out' button", {350, kParametersY + 18, 150, 54}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    android.clearLog(serial);
    const auto asked = aiCalls(), askedForRegions = aiCalls("regionOfInterestSelection");
    ASSERT_TRUE(analyze(c.target)) << engine->status().lastAnalysisResult.value_or("");
    // The crowded grid's region request alone: the text decides.
    EXPECT_EQ(aiCalls() - asked, aiCalls("regionOfInterestSelection") - askedForRegions);
    EXPECT_EQ(engine->status().lastAnalysisResult.value_or("").rfind("[OCRFilter] Exact match: tile ", 0), 0u)
        << engine->status().lastAnalysisResult.value_or("");
    const auto tapped = taps();
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_GE(tapped[0].first, c.line.x);
    EXPECT_LE(tapped[0].first, c.line.x + c.line.width);
    EXPECT_GE(tapped[0].second, c.line.y);
    EXPECT_LE(tapped[0].second, c.line.y + c.line.height);
  }
}

// The same summary in two cards is two elements of the label: never the first one found.
TEST_F(LabelOnALine, ALabelOnTwoLinesIsNotDecidedByTextAlone) {
  start(referenceScreens(apiReference(true)), "main", kWidth, kHeight);
  analyze("List all pets");
  EXPECT_EQ(engine->status().lastAnalysisResult.value_or("").find("Exact match"), std::string::npos)
      << engine->status().lastAnalysisResult.value_or("");
  EXPECT_GT(aiCalls(), 0u);
}

}  // namespace
}  // namespace quarnel::automation
