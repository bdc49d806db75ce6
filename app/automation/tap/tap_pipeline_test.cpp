// Tap target resolution end to end against the stand-in Android device: rendered screens read
// by real Tesseract and OpenCV, AI answers from the loopback inference backend (tile ids worked
// out by building the same grid on the same screenshot), taps read back from the device's log,
// pauses on a manual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ElementShape;
using testing::InferenceBackend;
using testing::Rgb;
using testing::Screen;
using testing::ScreenElement;

using rig::kHeight;
using rig::kWidth;

// A coloured tile with a white glyph on it: an icon that OCR does not read as a letter.
void addIcon(Screen& screen, int x, int y, ElementShape glyph, Rgb colour) {
  screen.elements.push_back({.text = "", .frame = {x, y, 60, 60}, .shape = ElementShape::roundedRectangle, .fill = colour});
  screen.elements.push_back({.text = "", .frame = {x + 12, y + 12, 36, 36}, .shape = glyph, .fill = {255, 255, 255}});
}

// The login screen with a pad of sixteen icons under it: far more than fifteen tiles.
Screen crowdedLogin() {
  auto screen = testing::vision::loginScreen(0.5);
  const ElementShape glyphs[] = {ElementShape::starIcon, ElementShape::plusIcon, ElementShape::ringIcon,
                                 ElementShape::triangleIcon};
  const Rgb colours[] = {{200, 60, 40}, {40, 140, 60}, {120, 60, 170}, {30, 100, 160}};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      addIcon(screen, 30 + column * 130, 740 + row * 115, glyphs[column], colours[row]);
  return screen;
}

// One row of like icons under a title; the ring is the third from the left.
Screen toolbar() {
  Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back({.text = "Choose a tool", .frame = {40, 120, 460, 70}, .fontSize = 36});
  const ElementShape glyphs[] = {ElementShape::plusIcon, ElementShape::starIcon, ElementShape::ringIcon,
                                 ElementShape::triangleIcon};
  for (int i = 0; i < 4; ++i) addIcon(screen, 60 + i * 120, 400, glyphs[i], {0, 110, 90});
  return screen;
}
constexpr int kRingX = 300 + 30, kRingY = 400 + 30;

json screensOf(const Screen& screen, const json& after = nullptr) {
  auto first = testing::android::scenarioScreen(screen);
  if (!after.is_null()) first["afterScreencaps"] = after;
  return {{"main", first}};
}

std::string box(const base::NormalizedRect& r) {
  return R"({"x":)" + std::to_string(r.x) + R"(,"y":)" + std::to_string(r.y) + R"(,"width":)" + std::to_string(r.width) +
         R"(,"height":)" + std::to_string(r.height) + "}";
}

std::string agreeingVotes(const base::NormalizedRect& r) {
  return R"({"consensusBbox":)" + box(r) + R"(,"mode":"median","agreementScore":1,"modelsResponding":2,)"
         R"("contributingModels":["a","b"],"perModelResults":[{"label":"a","ok":true,"found":true,"bbox":)" + box(r) +
         R"(},{"label":"b","ok":true,"found":true,"bbox":)" + box(r) + "}]}";
}

constexpr const char* kNoConsensus =
    R"({"agreementScore":0,"modelsResponding":2,"contributingModels":[],"perModelResults":[]})";

struct TapPipeline : ::testing::Test, rig::DeviceWorld {
  bool analyze(const std::string& target, bool record = true) {
    return onEngine(
        [&] { return engine->tap().analyzeTapTarget(target, core::RegionOfInterest::all, 1, record, false); });
  }
  static bool inside(std::pair<int, int> tap, int x, int y, int w, int h) {
    return tap.first >= x && tap.first <= x + w && tap.second >= y && tap.second <= y + h;
  }
};

TEST_F(TapPipeline, TapsVisibleTextOnACrowdedScreenAfterOnlyTheRegionRequestAndRemembersIt) {
  start(screensOf(crowdedLogin()), "main", kWidth, kHeight);
  ASSERT_TRUE(analyze("Log in"));

  ASSERT_GT(engine->analysis().lastVisionMap->tiles->size(), TapRoad::kAutoRegionMinimumTiles);
  // The crowded grid asks for a region first (no answer here), then the text match taps.
  EXPECT_EQ(aiCalls("regionOfInterestSelection"), 1u);
  EXPECT_EQ(aiCalls(), 1u);
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_TRUE(inside(tapped[0], 45, 530, 450, 80)) << tapped[0].first << "," << tapped[0].second;
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  const auto file = engine->visualBrain().actionFileURL(key, "ar045");
  ASSERT_TRUE(file);
  EXPECT_TRUE(fs::exists(*file));
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Memory saved: 'Log in' at (", 0), 0u);

  // The same tap again: the remembered point, without analysis or AI.
  android.clearLog(serial);
  ASSERT_TRUE(onEngine([&] { return engine->tap().tapFromMemory("Log in", 1); }));
  EXPECT_EQ(taps(), tapped);
  EXPECT_EQ(aiCalls(), 1u);
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Memory hit: 'Log in' \u2014 using saved position (", 0),
            0u);
  EXPECT_TRUE(engine->activeRun().memoryReplayOccurredThisRun);
  // The memory is not yet confirmed: each hit asks for a re-check, unless one is still running.
  const auto asked = validation->scheduled.size();
  ASSERT_GE(asked, 2u);
  EXPECT_EQ(validation->scheduled.back().first, key);
  validation->inFlight.insert(key);
  ASSERT_TRUE(onEngine([&] { return engine->tap().tapFromMemory("Log in", 1); }));
  EXPECT_EQ(validation->scheduled.size(), asked);

  // The injector goes away during the run (the device was disconnected): the remembered point
  // still matches, and the road ends in the injection's error instead of tapping through nothing.
  engine->setEventInjector(nullptr);
  android.clearLog(serial);
  const auto outcome = onEngine([&]() -> std::string {
    try {
      return engine->tap().tapFromMemory("Log in", 1) ? "tapped" : "missed";
    } catch (const AutomationError& error) {
      return error.kind() == AutomationError::Kind::injectionFailed ? std::string("failed: ") + error.what() : "other";
    }
  });
  EXPECT_EQ(outcome.rfind("failed: ", 0), 0u) << outcome;
  EXPECT_NE(outcome.find("no active target"), std::string::npos) << outcome;
  EXPECT_TRUE(taps().empty());
}

// The region request comes before the text match, and the text match reads the grid the
// answer leaves: the button's label is tapped when the answered region holds it, and is not
// there to match when the answer is the icon pad under it.
TEST_F(TapPipeline, TheTextMatchReadsTheGridTheRegionRequestLeaves) {
  struct Case {
    const char* name;
    const char* answer;
    bool tapsTheButton;
  } cases[] = {
      {"no answer: the whole grid", R"({})", true},
      {"the content band, which holds the button", R"({"roi":"content","confidence":0.9})", true},
      {"the bottom third, the icon pad alone", R"({"roi":"bottom33","confidence":0.9})", false},
  };
  start(screensOf(crowdedLogin()), "main", kWidth, kHeight);
  for (const auto& c : cases) {
    ai.stand.script("regionOfInterestSelection", {InferenceBackend::answer(c.answer)});
    android.clearLog(serial);
    const auto asked = aiCalls(), askedForRegions = aiCalls("regionOfInterestSelection");
    const bool tapped = analyze("Log in", false);
    EXPECT_EQ(aiCalls("regionOfInterestSelection") - askedForRegions, 1u) << c.name;
    const auto made = taps();
    if (c.tapsTheButton) {
      EXPECT_TRUE(tapped) << c.name;
      ASSERT_EQ(made.size(), 1u) << c.name;
      EXPECT_TRUE(inside(made[0], 45, 530, 450, 80)) << c.name << ": " << made[0].first << "," << made[0].second;
      EXPECT_EQ(aiCalls() - asked, 1u) << c.name;
    } else {
      // Not on the narrowed grid: the label is left to the AI stages, which find nothing here.
      EXPECT_FALSE(tapped) << c.name;
      EXPECT_TRUE(made.empty()) << c.name;
      EXPECT_GT(aiCalls() - asked, 1u) << c.name;
    }
  }
}

// The login screen at a phone's full size (1080 x 2400): white bold "Log in" on the blue button
// is tapped by its text, not by asking the AI, and the tap lands on the button.
TEST_F(TapPipeline, TapsTheButtonsTextOnAFullSizeLoginScreenWithoutAskingTheAI) {
  start(screensOf(testing::vision::loginScreen(1.0)), "main", 1080, 2400);
  ASSERT_TRUE(analyze("Log in", false)) << engine->status().lastAnalysisResult.value_or("");
  EXPECT_EQ(aiCalls(), 0u);
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_TRUE(inside(tapped[0], 90, 1060, 900, 160)) << tapped[0].first << "," << tapped[0].second;
  // Nothing was remembered, and the tap is checked again in the background all the same.
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  EXPECT_FALSE(engine->visualBrain().loadAction(key, 1080, 2400));
  ASSERT_EQ(validation->scheduled.size(), 1u);
  EXPECT_EQ(validation->scheduled[0].first, key);
}

// The program's log names every tap it injects, with its target and place.
TEST_F(TapPipeline, AnInjectedTapIsLoggedWithItsTargetAndPlace) {
  auto sink = std::make_shared<quarnel::testing::CapturingLogSink>();
  auto previous = base::setLogSink(sink);
  start(screensOf(crowdedLogin()), "main", kWidth, kHeight);
  const bool tapped = analyze("Log in");
  base::setLogSink(previous);
  ASSERT_TRUE(tapped);
  EXPECT_NE(sink->lines().find("[EventInjection] \u2139\uFE0F [TapDispatch] tap injected for 'Log in' at (0."), std::string::npos) << sink->lines();
}

// The ring's tile as the engine will number it, from the same grid on the same screenshot.
struct IconTaps : TapPipeline {
  base::NormalizedRect ringBox;
  std::int64_t ringId = 0;
  void SetUp() override {
    start(screensOf(toolbar()), "main", kWidth, kHeight);
    const auto tiles = gridOf(screencapPng());
    ASSERT_LE(tiles.size(), TapRoad::kAutoRegionMinimumTiles);  // no region request
    ringId = tileAt(tiles, kRingX, kRingY, kWidth, kHeight);
    ASSERT_NE(ringId, 0);
    for (const auto& tile : tiles)
      if (tile.id == ringId) ringBox = tile.contour.boundingBox;
    android.clearLog(serial);
  }
  void expectOneTapOnTheRing() {
    const auto tapped = taps();
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_TRUE(inside(tapped[0], kRingX - 30, kRingY - 30, 60, 60)) << tapped[0].first << "," << tapped[0].second;
  }
};

TEST_F(IconTaps, AnUnlabelledIconIsPickedByOneMultiTileIdentificationWhenTheModelsDisagree) {
  ai.stand.script("touchTargetTriangulation", {InferenceBackend::answer(kNoConsensus)});
  ai.stand.respond("itemIdentification", [&](const InferenceBackend::PromptRequest& prompt) {
    EXPECT_EQ(prompt.params.value("variant", ""), "multiTile");
    EXPECT_TRUE(prompt.image);  // the grid image the ids are drawn on
    return InferenceBackend::answer(R"({"description":"ring","tileIds":[)" + std::to_string(ringId) + "]}");
  });
  ASSERT_TRUE(analyze("the ring icon in the toolbar", false));
  expectOneTapOnTheRing();
  EXPECT_EQ(aiCalls("touchTargetTriangulation"), 1u);
  EXPECT_EQ(aiCalls("itemIdentification"), 1u);
  EXPECT_EQ(aiCalls(), 2u);
}

TEST_F(IconTaps, AgreeingModelBoxesOverTheIconAreADirectHitWithoutIdentification) {
  ai.stand.script("touchTargetTriangulation", {InferenceBackend::answer(agreeingVotes(ringBox))});
  ASSERT_TRUE(analyze("the ring icon in the toolbar", false));
  expectOneTapOnTheRing();
  EXPECT_EQ(aiCalls("itemIdentification"), 0u);
  EXPECT_EQ(engine->status().lastAnalysisResult.value_or("").rfind(
                "[Triangulation] direct hit on tile " + std::to_string(ringId), 0),
            0u);
}

TEST_F(IconTaps, ABusyServiceAndATimeOutAreRetriedWithGrowingPausesBeforeTheAnswer) {
  auto timedOut = InferenceBackend::reply(504, "gateway time-out");
  ai.stand.script("touchTargetTriangulation", {InferenceBackend::reply(503, "busy"), timedOut,
                                               InferenceBackend::answer(agreeingVotes(ringBox))});
  clock.forgetPauses();
  ASSERT_TRUE(analyze("the ring icon in the toolbar", false));
  expectOneTapOnTheRing();
  EXPECT_EQ(aiCalls("touchTargetTriangulation"), 3u);
  const auto pauses = clock.pauses();
  ASSERT_GE(pauses.size(), 2u);
  EXPECT_EQ(pauses[0], seconds(1));
  EXPECT_EQ(pauses[1], seconds(2));
}

TEST_F(TapPipeline, AScreenThatChangedUnderTheTargetAndStayedSoIsNotTapped) {
  auto changed = crowdedLogin();
  auto& button = changed.elements[testing::vision::kLoginButtonElement];
  button.text = "Create a new account";
  button.fontSize = 20;
  json screens = screensOf(crowdedLogin(), {{"count", 1}, {"goTo", "changed"}});
  screens["changed"] = testing::android::scenarioScreen(changed);
  start(screens, "main", kWidth, kHeight);

  EXPECT_FALSE(analyze("Log in"));
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(aiCalls(), aiCalls("regionOfInterestSelection"));
  EXPECT_EQ(
      engine->status().lastAnalysisResult,
      "Tap aborted: the screen changed under 'Log in' between analysis and dispatch \u2014 the decided coordinates "
      "were stale.");
  const auto pauses = clock.pauses();
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), milliseconds(300)), pauses.end());
}

}  // namespace
}  // namespace quarnel::automation
