#include "app/automation/scroll/scroll_until.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/automation/run/step_runners.hpp"
#include "app/automation/scroll/collection_inventory_service.hpp"
#include "app/automation/scroll/scroll_batch.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/testing/scroll_engine_world.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "base/text.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/android/standin_scroll_surfaces.hpp"
#include "testing/screen_render/screen_render.hpp"

namespace quarnel::automation::scroll {
namespace {

using core::ScrollDirection;
using core::ScrollSpeed;
using nlohmann::json;
using quarnel::testing::InferenceBackend;
using quarnel::testing::android::scrollingListSurface;

using rig::kHeight;
using rig::kWidth;

// Row 20 is named "Privacy" and has no "Row 20" twin, so a list shorter than 20 rows holds no
// "Privacy" at all.
std::vector<std::string> settingsRows(int count) {
  std::vector<std::string> rows;
  for (int i = 1; i <= count; ++i) rows.push_back(i == 20 ? "Privacy" : "Row " + std::to_string(i));
  return rows;
}

// A title bar over a list filling the rest of the screen.
json listScreen(int rows) {
  // The list starts at y 180, below the title that ends at 170. Tests rely on that gap to tell
  // rows from the title by their y alone.
  auto list = scrollingListSurface("rows", settingsRows(rows), {0, 180, kWidth, 1020}, 90);
  json elements = list["elements"];
  elements.push_back({{"id", "title"}, {"text", "Settings"}, {"rect", {0, 0, kWidth, 170}}, {"fontSize", 40}});
  // The outer key is the screen's name, and boot's start argument must repeat it. The surface key
  // "rows" is likewise the name handed to scrollingListSurface.
  return {{"list", {{"elements", elements}, {"scrollSurfaces", {{"rows", list["surface"]}}}}}};
}

// Two columns of 20 rows each.
json columnsScreen() {
  std::vector<std::string> left, right;
  for (int i = 1; i <= 20; ++i) {
    left.push_back("Left " + std::to_string(i));
    right.push_back("Right " + std::to_string(i));
  }
  // The columns meet at x 270 and share the same top and height, so a swipe's x tells which column
  // it was meant for.
  auto l = scrollingListSurface("left", left, {0, 120, 270, 1080}, 90);
  auto r = scrollingListSurface("right", right, {270, 120, 270, 1080}, 90);
  json elements = l["elements"];
  for (const auto& e : r["elements"]) elements.push_back(e);
  return {{"columns", {{"elements", elements}, {"scrollSurfaces", {{"left", l["surface"]}, {"right", r["surface"]}}}}}};
}

// Start and end of one finger movement in device pixels, with y growing downwards: a swipe that
// shows later rows has y1 greater than y2.
struct Swipe {
  int x1, y1, x2, y2;
};

// The device, the AI stand-in answering by what the screen shows, and scroll-until's services.
class ScrollUntilWorld : public ::testing::Test, public rig::DeviceWorld {
 protected:
  ScrollUntilServices services;
  // A repeated check adds a repeated entry, so front() is the first condition judged and back()
  // the last.
  std::vector<std::string> checks;  // the conditions checked, in order
  // Held while an answer appends to checks. The tests read checks without it, which is sound
  // because they do so after the run has returned.
  std::mutex mutex;
  // The list area the selection answers with: every tile below the title bar.
  double listTop = 0.1;
  // When set, it replaces the plain list detection's answer. The collection detection does not
  // consult it, since that branch returns earlier.
  std::function<json(const json& params)> selection;

  // May be called again within a test to get a list back at its top. The record of AI calls and of
  // validation keys carries on across such a restart, so later expectations include the first
  // run's entries.
  void boot(json screens, const std::string& start, bool realRecognition = true) {
    DeviceWorld::start(std::move(screens), start, kWidth, kHeight, realRecognition);
    services.delays = &delays;
    answerFromScreen();
  }
  // Also used in mid-test to put these answers back after a test has installed its own for one
  // run.
  void answerFromScreen() {
    ai.stand.respond("visualCheck", [this](const auto& prompt) { return verdictFromScreen(prompt); });
    answerListsFromScreen();
  }
  // A condition holds when every " and "-joined part of it is drawn on the device now.
  quarnel::testing::BackendResponse verdictFromScreen(const InferenceBackend::PromptRequest& prompt) {
    // The parts are compared with whole element texts, so "Row 1" is not satisfied by "Row 16". An
    // empty condition has no parts and therefore holds.
    const auto condition = prompt.params.value("assertion", std::string());
    {
      // The lock covers the append and is released before the device state is locked below, so the
      // two locks are never held together here.
      std::lock_guard lock(mutex);
      checks.push_back(condition);
    }
    std::vector<std::string> drawn;
    {
      // The texts are copied out under the device's state lock, and the comparison further down
      // works on those copies after it is released.
      quarnel::testing::android::StateLock lock;
      for (const auto& element : quarnel::testing::android::takeScreencap(serial).elements) drawn.push_back(element.text);
    }
    bool holds = true;
    std::string rest = condition;
    while (!rest.empty()) {
      // For "Left 15 and Right 17" the separator is found at 7, the first part is "Left 15", and
      // the rest starts at 7 + 5 = 12 with "Right 17". The next pass finds no separator, so substr
      // takes the whole rest and the loop ends.
      const auto at = rest.find(" and ");
      const auto part = rest.substr(0, at);
      holds = holds && std::find(drawn.begin(), drawn.end(), part) != drawn.end();
      rest = at == std::string::npos ? "" : rest.substr(at + 5);
    }
    return InferenceBackend::answer(json{{"boolValue", holds}}.dump());
  }
  void answerListsFromScreen() {
    // One prompt name serves two questions with differently shaped tiles: the collection detection
    // has flat "id" and "y" fields, the list detection has "tileId" and a nested "bbox". The
    // "reference" parameter tells them apart, and reading one shape with the other's keys would
    // fail.
    ai.stand.respond("listIdentificationV2", [this](const auto& prompt) {
      // The metadata is a string that itself holds JSON, hence the second parse. The word template
      // is required because prompt has a deduced type inside this generic lambda.
      const auto tiles = json::parse(prompt.params["tileMetadata"].template get<std::string>());
      json ids = json::array();
      if (prompt.params.contains("reference")) {  // the collection detection: the rows that read
        for (const auto& info : tiles) {
          if (info.contains("ocr") && info["y"].template get<double>() > listTop) ids.push_back(info["id"]);
        }
        return InferenceBackend::answer(json{{"description", "rows"}, {"tileIds", ids}}.dump());
      }
      if (selection) return InferenceBackend::answer(selection(prompt.params).dump());
      for (const auto& info : tiles) {
        if (info["bbox"]["y"].template get<double>() > listTop) ids.push_back(info["tileId"]);
      }
      return InferenceBackend::answer(json{{"description", "the list"}, {"tileIds", ids}}.dump());
    });
    // Turns each tile into one item, named by its recognised text or else by its id: a tile with
    // id 7 and no text becomes "tile 7". Unread tiles thus still get distinct names in the
    // inventory.
    ai.stand.respond("collectionItemExtraction", [](const auto& prompt) {
      json items = json::array();
      for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
        items.push_back({{"tileId", info["id"]},
                         {"primaryText", info.contains("ocr") ? info["ocr"] : json("tile " + info["id"].dump())}});
      }
      return InferenceBackend::answer(json{{"items", items}}.dump());
    });
  }
  // Returns the run's own result, true when the condition was met. With memory left false, a run
  // takes no part in remembering list bounds.
  bool scroll(const std::string& description, ScrollDirection direction, const std::string& until, ScrollSpeed speed,
              bool memory = false) {
    return onEngine([&] {
      return engine->scroll().scrollUntil(description, direction, until, core::RegionOfInterest::all, speed, memory, {},
                                          services);
    });
  }
  // Rebuilds the swipes from the device's shell log, in the order sent. The log reaches back to
  // the last clearLog, so a test that wants one run's swipes clears it first. The size check
  // guarantees that the four coordinates at 2 to 5 exist.
  std::vector<Swipe> swipes() const {
    std::vector<Swipe> found;
    for (auto& command : android.shellCommands(serial)) {
      if (command.size() >= 6 && command[0] == "input" && command[1] == "swipe") {
        found.push_back({std::stoi(command[2]), std::stoi(command[3]), std::stoi(command[4]), std::stoi(command[5])});
      }
    }
    return found;
  }
  // Both ends must lie within the bounds, edges included. The normalized rectangle is scaled to
  // pixels here because swipes are recorded in pixels.
  static bool inside(const Swipe& s, const base::NormalizedRect& r) {
    auto in = [&](int x, int y) {
      return x >= r.minX() * kWidth && x <= r.maxX() * kWidth && y >= r.minY() * kHeight && y <= r.maxY() * kHeight;
    };
    return in(s.x1, s.y1) && in(s.x2, s.y2);
  }
  // Work waiting on the main queue is run first, as the observable may otherwise still hold an
  // older status. A missing result reads as an empty string.
  std::string analysis() {
    main->runDue();
    return engine->statusObservable().value().lastAnalysisResult.value_or("");
  }
};

// A fixed direction and speed select the fixed mode, so the budget that applies is 15, not the
// brain's 50. The second half depends on the first: the tap is counted on the screen that the
// scroll left behind.
TEST_F(ScrollUntilWorld, ScrollsDownUntilPrivacyInsideTheListWithinBudgetThenTapsTheThirdVisibleRow) {
  boot(listScreen(60), "list");
  EXPECT_TRUE(scroll("settings list", ScrollDirection::down, "Privacy", ScrollSpeed::normal));

  const auto bounds = engine->status().currentFocusListBounds;
  ASSERT_TRUE(bounds);
  // The bounds are built from the tiles the AI picked, not from the surface's exact rectangle, so
  // the top edge gets a tolerance of 0.03 of the screen height.
  EXPECT_NEAR(bounds->minY(), 180.0 / kHeight, 0.03);
  const auto made = swipes();
  ASSERT_FALSE(made.empty());
  EXPECT_LE(made.size(), static_cast<std::size_t>(kFixedModeBudget));
  for (const auto& s : made) {
    EXPECT_TRUE(inside(s, *bounds)) << s.x1 << "," << s.y1 << " -> " << s.x2 << "," << s.y2;
    EXPECT_GT(s.y1, s.y2);  // the finger moves up to show what lies further down
  }
  EXPECT_EQ(aiCalls("listIdentificationV2"), 1u);  // the list is found once per run
  EXPECT_EQ(checks.front(), "Privacy");

  // Then "the 3rd item" is the third row the tester counts on the screen as it is now.
  std::vector<quarnel::testing::ScreenElement> rows;
  {
    quarnel::testing::android::StateLock lock;
    // The title is drawn at y 0 and falls out here, leaving the list's rows.
    for (const auto& element : quarnel::testing::android::takeScreencap(serial).elements) {
      if (element.frame.y >= 180) rows.push_back(element);
    }
  }
  // Sorting by y makes rows[2] the third row from the top, whatever order the capture lists its
  // elements in.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.frame.y < b.frame.y; });
  ASSERT_GE(rows.size(), 3u);
  // On an unmoved list the third item would be the same before and after the scroll, and the tap
  // below could not show that it is counted on the current screen.
  ASSERT_NE(rows.front().text, "Row 1") << "the list did not move";

  // Removes the scroll's commands, so that what is read from the log below belongs to the tap
  // step.
  android.clearLog(serial);
  model::TapInteraction tap;
  tap.setPrompt("tap the 3rd item");
  EXPECT_TRUE(onEngine([&] { return executeTapStep(*engine, tap, {}); }));
  // The status line names the item the road tapped.
  const auto action = engine->status().currentAction.value_or("");
  // rfind with position 0 can match at the very start alone, which makes this a prefix test. The
  // item number that follows is left open, while the quoted row text is checked on the next line.
  EXPECT_EQ(action.rfind("Tapping item #", 0), 0u) << action;
  EXPECT_NE(action.find(": '" + rows[2].text + "'"), std::string::npos) << action;
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 1u);
  const auto& third = rows[2].frame;
  // Only the height is checked: the rows lie one below the other, so y decides which row was hit.
  EXPECT_GE(tapped[0].second, third.y) << rows[2].text;
  EXPECT_LE(tapped[0].second, third.y + third.height) << rows[2].text;
}

// The same words as kValidatorRejection, spelled out, so the expectation does not follow along
// when the header's text is changed.
constexpr const char* kStoppedAtTheLoopTop =
    "Scroll memory validator rejected the recorded list bounds \u2014 aborting to stop credit waste. Next run will "
    "re-detect.";
// Differs from the text above by "mid-batch". The two wordings let a test tell at which of the two
// stopping places a rejection was noticed.
constexpr const char* kStoppedMidBatch =
    "Scroll memory validator rejected the recorded list bounds \u2014 aborting mid-batch to stop credit waste. Next "
    "run will re-detect.";

// Three runs share one memory key: the first detects and records the list, the second replays the
// record and is stopped, the third detects again. Detection counts of 1, 1 and 2 are what separate
// a replay from a fresh detection.
TEST_F(ScrollUntilWorld, RemembersTheListStopsWhenTheValidatorRejectsItAndTheNextRunDetectsItAgain) {
  boot(listScreen(60), "list", false);
  // The key is derived from the list description, the condition and the region, so these must
  // equal the arguments of the runs below; any difference would address another memory entry.
  const auto key = ScrollRoad::scrollListMemoryKey("settings list", "Row 16", core::RegionOfInterest::all);
  engine->update(&ActiveRun::invalidatedScrollMemoryKeys, {key});  // left from an earlier run: no stop for this one
  EXPECT_TRUE(scroll("settings list", ScrollDirection::down, "Row 16", ScrollSpeed::normal, true));
  EXPECT_TRUE(engine->activeRun().invalidatedScrollMemoryKeys.empty());
  EXPECT_EQ(validation->scrollKeys, std::vector<std::string>{key});  // re-checked as soon as it was recorded
  // Remembered bounds are looked up by screen size as well as by key.
  ASSERT_TRUE(engine->visualBrain().loadScrollBounds(key, kWidth, kHeight));

  // A fresh device at the top of the list: the remembered bounds replace the detection and are
  // re-checked, as they were never confirmed. The re-check rejects them while the run waits for
  // the AI after its first swipe: the next batch stops before its swipe, and no second
  // detection is paid for.
  boot(listScreen(60), "list", false);
  android.clearLog(serial);
  validation->inFlight.clear();  // the first re-check ended without a verdict
  int asked = 0;
  // The first check comes before any swipe and the second after the first swipe, so the verdict
  // arrives between two batches. callbacks.back() belongs to the newest re-check, the one this run
  // started. As the counter passes 2 once, the rejection is delivered once.
  ai.stand.respond("visualCheck", [this, &asked](const auto& prompt) {
    if (++asked == 2) validation->callbacks.back().second(MemoryValidationVerdict::invalid, "not the settings list");
    return verdictFromScreen(prompt);
  });
  EXPECT_FALSE(scroll("settings list", ScrollDirection::down, "Row 16", ScrollSpeed::normal, true));
  EXPECT_EQ(validation->scrollKeys, (std::vector<std::string>{key, key}));
  EXPECT_EQ(analysis(), kStoppedMidBatch);
  EXPECT_EQ(swipes().size(), 1u);
  EXPECT_EQ(aiCalls("listIdentificationV2"), 1u);  // the first run's only
  // Shows that the bounds came from memory, which the detection count alone would leave open.
  EXPECT_TRUE(engine->activeRun().memoryReplayOccurredThisRun);
  EXPECT_TRUE(engine->activeRun().invalidatedScrollMemoryKeys.empty());

  // The re-check forgets the bounds it rejects; the step's next run finds the list afresh.
  engine->visualBrain().forgetScrollBounds(key, kWidth, kHeight);
  // Replaces the answer that counted checks and delivered the rejection, so the third run is
  // judged by the screen alone.
  answerFromScreen();
  android.clearLog(serial);
  EXPECT_TRUE(scroll("settings list", ScrollDirection::down, "Row 16", ScrollSpeed::normal, true));
  EXPECT_EQ(aiCalls("listIdentificationV2"), 2u);
  EXPECT_FALSE(swipes().empty());
}

// A brain that answers from a script and keeps what it was told.
class ScriptedBrain final : public ScrollBrain {
 public:
  // An empty entry stands for a decision that could not be obtained, which is different from a
  // decision with giveUp set.
  std::vector<std::optional<ScrollBrainDecision>> script;
  std::vector<ScrollBrainObservation> seen;
  std::optional<ScrollBrainDecision> decide(const ScrollBrainObservation& observation,
                                            const base::CancellationToken&) override {
    seen.push_back(observation);
    // The observation is stored first, so call n reads entry n - 1. With three entries, a fourth
    // call gets no decision instead of reading past the end. The position is the size of seen, so
    // seen must be cleared before a script can be played from its start.
    if (seen.size() > script.size()) return std::nullopt;
    return script[seen.size() - 1];
  }
};

// Brain runs over one still screenshot of the list: the gestures are recorded, not shown.
class GestureLog final : public rig::StubInjector {
 public:
  struct Gesture {
    ScrollDirection direction;
    ScrollSpeed speed;
    double distance;
  };
  // Records what was asked for and moves nothing. The flag and the rectangle are not kept, so
  // tests built on this log cannot judge where a gesture was made.
  void scroll(ScrollDirection direction, ScrollSpeed speed, bool, const base::NormalizedRect&, double distance) override {
    {
      std::lock_guard lock(mutex);
      gestures.push_back({direction, speed, distance});
    }
    // Called after the lock is released: std::mutex is not recursive, and a callback that locked
    // it to look at the gestures would otherwise block itself.
    if (afterGesture) afterGesture();
  }
  std::mutex mutex;
  std::vector<Gesture> gestures;
  std::function<void()> afterGesture;  // on the engine's strand, after each gesture
};

// makeBrain must hand over a brain the run owns, while the fixture needs its scripted brain
// afterwards to read what it saw. This wrapper can be destroyed with the run; the brain it refers
// to has to outlive it.
class ForwardingBrain final : public ScrollBrain {
 public:
  explicit ForwardingBrain(ScrollBrain& inner) : inner_(inner) {}
  std::optional<ScrollBrainDecision> decide(const ScrollBrainObservation& observation,
                                            const base::CancellationToken& token) override {
    return inner_.decide(observation, token);
  }

 private:
  ScrollBrain& inner_;
};

// Inside these namespaces a plain testing:: finds one of the project's own, so googletest's has to
// be written with the leading colons.
class BrainRun : public ::testing::Test {
 protected:
  testing::ScrollEngineWorld world;
  std::shared_ptr<GestureLog> device = std::make_shared<GestureLog>();
  platform::DelayConfiguration delays;
  ScrollUntilServices services;
  ScriptedBrain scripted;
  ScriptedBrain* brain = &scripted;
  // Tests fill this one. It is copied into the scripted brain when the run asks for its brain, so
  // a script written straight into scripted would be overwritten.
  std::vector<std::optional<ScrollBrainDecision>> script;

  void SetUp() override {
    quarnel::testing::Screen screen;
    screen.width = kWidth;
    screen.height = kHeight;
    // Ten bars of height 80, one every 100 pixels: the first at y 130, the last from 1030 to 1110.
    // The gaps of 20 keep neighbouring rows apart in the picture.
    for (int i = 0; i < 10; ++i) {
      quarnel::testing::ScreenElement row;
      row.frame = {20, 130 + i * 100, kWidth - 40, 80};
      row.shape = quarnel::testing::ElementShape::filledRectangle;
      row.fill = {90, 110, 160};
      screen.elements.push_back(row);
    }
    auto image = rig::sharedImage(*vision::ImageUtils::imageFromData(quarnel::testing::renderScreen(screen).png));
    // Each capture returns the same shared image, so a run sees no movement after a gesture, and
    // that is how a sweep direction comes to its edge after one batch.
    world.engine->setLatestScreenshot([image] { return image; });
    world.engine->setEventInjector(device);
    // The goal does not hold by default, so a run ends through its brain, a rejection or its
    // budget unless a test answers otherwise.
    world.respond("visualCheck", [](const auto&) { return InferenceBackend::answer(R"({"boolValue":false})"); });
    world.respond("listIdentificationV2", [](const auto& prompt) {
      json ids = json::array();
      for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
        if (info["bbox"]["y"].template get<double>() > 0.1) ids.push_back(info["tileId"]);
      }
      return InferenceBackend::answer(json{{"description", "the list"}, {"tileIds", ids}}.dump());
    });
    services.delays = &delays;
    // The script is copied on each call, but seen is left as it is; a test that runs several times
    // clears seen itself.
    services.makeBrain = [this](EngineContext&) {
      scripted.script = script;
      return std::make_unique<ForwardingBrain>(scripted);
    };
  }
  bool scroll(ScrollDirection direction, ScrollSpeed speed, bool memory = false) {
    return world.onEngine([&] {
      return world.engine->scroll().scrollUntil("settings list", direction, "Privacy", core::RegionOfInterest::all,
                                                speed, memory, {}, services);
    });
  }
  static ScrollBrainDecision decision(ScrollDirection direction, std::vector<ScrollPlanGesture> plan,
                                      std::optional<std::string> reasoning = {}) {
    ScrollBrainDecision d;
    d.direction = direction;
    d.scrollPlan = std::move(plan);
    d.reasoning = std::move(reasoning);
    return d;
  }
};

// Three answers, one gesture: the first decision scrolls, the missing one is followed by another
// question, and the third ends the run.
TEST_F(BrainRun, TurnsDecisionsIntoReversedBatchesRetriesAMissingOneAndEndsOnAGiveUp) {
  ScrollBrainDecision giveUp;
  giveUp.giveUp = true;
  script = {decision(ScrollDirection::up, {ScrollPlanGesture::of(ScrollSpeed::normal)}, std::string(200, 'r')),
            std::nullopt, giveUp};
  EXPECT_FALSE(scroll(ScrollDirection::auto_, ScrollSpeed::auto_));
  ASSERT_EQ(brain->seen.size(), 3u);
  ASSERT_EQ(device->gestures.size(), 1u);
  EXPECT_EQ(device->gestures[0].direction, ScrollDirection::down);  // decided up: the gesture runs down
  EXPECT_EQ(brain->seen[0].iterationIndex, 1);
  EXPECT_EQ(brain->seen[0].previousDirection, std::nullopt);
  // The missing decision changed nothing of what the next observation is told.
  EXPECT_EQ(brain->seen[2].previousDirection, "up");
  EXPECT_EQ(brain->seen[2].previousPlan, std::vector<std::string>{"normal"});
  // Indexes start at 1 and the missing decision used up number 2, so the third question carries 3
  // although one batch was carried out.
  EXPECT_EQ(brain->seen[2].iterationIndex, 3);
  EXPECT_TRUE(brain->seen[0].croppedListImage);
  // The screen never moves, so the up batch reached an edge.
  EXPECT_EQ(world.analysis(), "Scroll brain swept 'settings list' (edges: up) \u2014 'Privacy' was not found anywhere on "
                              "this surface.");
}

// The re-check rejects the list bounds the run swipes in, while a gesture is under way: a fixed
// batch has made its one swipe, so the next loop top stops the run; a brain batch stops before
// its next swipe. Either way the run ends false at once, consumes the rejection, and spends
// nothing more on the list: no second detection, no further swipe; the step's reason says so.
TEST_F(BrainRun, ARejectionOfTheListBoundsStopsTheRunWhereverItIsNoticed) {
  struct Case {
    const char* name;
    ScrollDirection direction;
    ScrollSpeed speed;
    const char* text;
  };
  const Case cases[] = {
      {"at the loop top", ScrollDirection::down, ScrollSpeed::normal, kStoppedAtTheLoopTop},
      {"mid-batch", ScrollDirection::auto_, ScrollSpeed::auto_, kStoppedMidBatch},
  };
  const auto key = ScrollRoad::scrollListMemoryKey("settings list", "Privacy", core::RegionOfInterest::all);
  // One decision with three gestures, so stopping after the first proves that the rest of a batch
  // is dropped and not played to its end.
  script = {decision(ScrollDirection::up, {ScrollPlanGesture::of(ScrollSpeed::normal),
                                           ScrollPlanGesture::of(ScrollSpeed::normal),
                                           ScrollPlanGesture::of(ScrollSpeed::normal)})};
  device->afterGesture = [this, key] {
    // Without this condition each later gesture would post the rejection again, and the final
    // check for what is left in the set could be upset.
    if (device->gestures.size() != 1) return;
    // Posted to the engine's inbox instead of applied on the spot, so it arrives as a separate
    // piece of engine work. The second key belongs to no run here and must still be there at the
    // end, as proof that a run consumes its own key alone.
    world.engine->inbox().post([this, key] {
      world.engine->update(&ActiveRun::invalidatedScrollMemoryKeys, {key, "another list"});
    });
  };
  // Prompts add up over both cases: one detection after the first, two after the second. A second
  // detection within either case would break the count.
  std::size_t detections = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device->gestures.clear();
    scripted.seen.clear();
    // Clears what the previous case left: its unconsumed "another list" key and its failure
    // reason. The reason in particular would let the next case pass without having set one.
    world.engine->update(&ActiveRun::invalidatedScrollMemoryKeys, {});
    world.engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    EXPECT_FALSE(scroll(c.direction, c.speed, true));
    EXPECT_EQ(world.analysis(), c.text);
    // The step says why it stopped, so that it is not reported as a condition never met.
    EXPECT_EQ(world.engine->status().pendingStepFailureReason, std::string(kBoundsRejectedReason));
    EXPECT_EQ(device->gestures.size(), 1u);
    EXPECT_EQ(world.prompts("listIdentificationV2").size(), ++detections);
    EXPECT_EQ(world.engine->activeRun().invalidatedScrollMemoryKeys, (std::set<std::string>{"another list"}));
  }
}

// The goal is judged by the engine's own visual check: it lets the screen settle for the
// post-tap delay before its capture, and a goal that holds confirms the taps replayed before it.
TEST_F(BrainRun, TheGoalIsJudgedByTheEnginesVisualCheck) {
  world.respond("visualCheck", [](const auto&) { return InferenceBackend::answer(R"({"boolValue":true})"); });
  // Stands for two replayed taps awaiting confirmation; the goal's success has to raise the
  // highest confirmed sequence to 2.
  world.engine->update(&ActiveRun::tapValidationSequence, 2);
  EXPECT_TRUE(scroll(ScrollDirection::down, ScrollSpeed::normal));
  world.main->runDue();
  EXPECT_EQ(world.engine->activeRun().highestValidatedTapSequence, 2);
  const auto pauses = world.clock.pauses();
  ASSERT_FALSE(pauses.empty());
  // The first pause of the run is the post-tap delay, 1500 ms with the delays used here.
  EXPECT_EQ(pauses.front(), std::chrono::milliseconds(1500));
  // The scripted answer carries a verdict but no reasoning, hence the closing words of the status
  // line.
  EXPECT_EQ(world.engine->statusObservable().value().currentAction, "Check passed: 'Privacy' - No reasoning provided");
  // The goal is judged before the first gesture, so a condition that already holds costs no
  // scroll.
  EXPECT_TRUE(device->gestures.empty());
}

// Every brain answer names no usable direction: each one costs the run a unit of its budget,
// and the run that used it up says so as an error rather than a plain "not found". A small
// screen keeps the fifty rounds quick.
TEST(ScrollBudget, BrainAnswersWithoutADecisionUseUpTheBudget) {
  testing::ScrollEngineWorld world;
  quarnel::testing::Screen screen;
  screen.width = 120;
  screen.height = 200;
  // Four bars from y 40 in steps of 40; the last ends at 190, inside the height of 200.
  for (int i = 0; i < 4; ++i) {
    quarnel::testing::ScreenElement row;
    row.frame = {8, 40 + i * 40, 104, 30};
    row.shape = quarnel::testing::ElementShape::filledRectangle;
    row.fill = {90, 110, 160};
    screen.elements.push_back(row);
  }
  auto image = rig::sharedImage(*vision::ImageUtils::imageFromData(quarnel::testing::renderScreen(screen).png));
  world.engine->setLatestScreenshot([image] { return image; });
  auto device = std::make_shared<GestureLog>();
  world.engine->setEventInjector(device);
  world.respond("visualCheck", [](const auto&) { return InferenceBackend::answer(R"({"boolValue":false})"); });
  world.respond("listIdentificationV2", [](const auto& prompt) {
    json ids = json::array();
    for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
      // There is no title on this screen, so every tile is taken as part of the list.
      ids.push_back(info["tileId"]);
    }
    return InferenceBackend::answer(json{{"description", "the list"}, {"tileIds", ids}}.dump());
  });
  world.respond("scrollBrain", [](const auto&) {
    // The plan is filled in, but "sideways" names no direction, and without one the whole answer
    // yields no decision.
    return InferenceBackend::answer(R"({"direction":"sideways","scrollPlan":["fast"],"reasoning":"?"})");
  });
  // makeBrain stays empty, so the run builds its AI brain and the "scrollBrain" answer above is
  // put to use.
  platform::DelayConfiguration delays;
  ScrollUntilServices services;
  services.delays = &delays;
  // The used-up budget leaves the run as an exception, not as false; a normal return is therefore
  // a failure whatever its value.
  try {
    world.onEngine([&] {
      return world.engine->scroll().scrollUntil("settings list", ScrollDirection::auto_, "Privacy",
                                                core::RegionOfInterest::all, ScrollSpeed::auto_, false, {}, services);
    });
    ADD_FAILURE() << "the run ended without the budget error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::evaluationUnavailable);
    EXPECT_NE(std::string(error.what()).find(kScrollBudgetReason), std::string::npos) << error.what();
  }
  // One question per unit of budget: 50 answers without a decision end the run, while the list is
  // detected once and no gesture is made.
  EXPECT_EQ(world.prompts("scrollBrain").size(), static_cast<std::size_t>(kBrainModeBudget));
  EXPECT_EQ(world.prompts("listIdentificationV2").size(), 1u);
  EXPECT_TRUE(device->gestures.empty());
  EXPECT_EQ(world.analysis(),
            "Scroll aborted: the scroll decision service failed repeatedly, so the scroll budget was consumed without "
            "scrolling.");
}

TEST_F(ScrollUntilWorld, ARunOverTwoColumnsScrollsEachInItsOwnBoundsAndChecksTheCombinedGoal) {
  boot(columnsScreen(), "columns", false);
  // Called once for the step's own description and again for each surface under its label. The
  // first answer names the surfaces and picks no tiles; the later ones pick the tiles of one
  // column.
  selection = [](const json& params) {
    const auto description = params["listDescription"].get<std::string>();
    const auto tiles = json::parse(params["tileMetadata"].get<std::string>());
    json ids = json::array();
    const bool left = description == "Left column";
    for (const auto& info : tiles) {
      const double x = info["bbox"]["x"].get<double>(), y = info["bbox"]["y"].get<double>();
      const double w = info["bbox"]["width"].get<double>();
      // Positions are shares of the screen. A tile at x 0.02 goes to the left column and one at
      // 0.5 to the right, while one 0.9 wide spans both and goes to neither. The y limit drops
      // tiles at the very top.
      if (y > 0.1 && w < 0.6 && (left ? x < 0.25 : x >= 0.45)) ids.push_back(info["tileId"]);
    }
    // The tile ids gathered above are not used in this case: they were sorted as if for the right
    // column, as left is false for this description too.
    if (description == "two columns") {
      return json{{"description", ""},
                  {"tileIds", json::array()},
                  {"surfaces", {{{"label", "Left column"}, {"subTarget", "Left 15"}},
                                {{"label", "Right column"}, {"subTarget", "Right 17"}}}}};
    }
    return json{{"description", ""}, {"tileIds", ids}};
  };
  // The combined condition needs both texts on the screen at once, so the left column has to stay
  // at "Left 15" while the right one is scrolled to "Right 17".
  EXPECT_TRUE(scroll("two columns", ScrollDirection::down, "Left 15 and Right 17", ScrollSpeed::normal));
  const auto made = swipes();
  ASSERT_GE(made.size(), 2u);
  std::size_t leftSwipes = 0;
  for (const auto& s : made) {
    if (s.x1 < kWidth / 2) {
      ++leftSwipes;
    } else {
      // A swipe starting exactly on the middle line belongs to neither column and fails here.
      EXPECT_GT(s.x1, kWidth / 2);
    }
  }
  EXPECT_GE(leftSwipes, 1u);
  // At least one swipe on the left and fewer than all of them: both columns were scrolled.
  EXPECT_LT(leftSwipes, made.size());
  for (std::size_t i = 1; i < made.size(); ++i) {
    // The order left, left, right passes; a right swipe followed by a left one fails. The first
    // surface is finished before the second begins.
    EXPECT_FALSE(made[i - 1].x1 > kWidth / 2 && made[i].x1 < kWidth / 2) << "went back to the first surface";
  }
  EXPECT_EQ(checks.back(), "Left 15 and Right 17");
  // "Right 17" on its own is the second surface's sub-target, so the check was made per surface as
  // well as for the combined goal at the end.
  EXPECT_NE(std::find(checks.begin(), checks.end(), "Right 17"), checks.end());
}

// Count goals: the inventory decides, and a list that ends short stops the run early.
TEST_F(ScrollUntilWorld, AListShorterThanTheCountStopsEarly) {
  boot(listScreen(8), "list", false);
  EXPECT_FALSE(scroll("settings list", ScrollDirection::down, "at least 30 rows", ScrollSpeed::normal));
  const auto text = analysis();
  EXPECT_EQ(text.rfind("List has fewer items than target (", 0), 0u) << text;
  // The expected number is read from the inventory instead of being fixed at 8, since the items
  // come from detected tiles. If it holds 8, the text must contain "(8 < 30)".
  const auto held = inventoryServiceOf(*engine).inventory().items().size();
  EXPECT_GE(held, 1u);
  EXPECT_NE(text.find("(" + std::to_string(held) + " < 30) \u2014 stopping scroll early."), std::string::npos) << text;
  EXPECT_TRUE(checks.empty());  // a count goal needs no visual check
  for (const auto& s : swipes()) EXPECT_GE(s.y1 - s.y2, 1);
}

// The step runner: a list never found ends in the failure text, and a reason the engine
// recorded on the way stays.
TEST_F(BrainRun, AFailedScrollStepSaysWhy) {
  struct Case {
    std::string until;
    std::string reason;
    std::string answered;  // the selection's user-facing reason
  };
  // The first condition is quoted without its surrounding blanks. The second is blank once
  // trimmed, so the general sentence takes its place. In the third, the reason given by the list
  // detection wins over the UNTIL sentence and is trimmed too.
  const std::vector<Case> cases{{" Privacy \n", "The scroll never met its UNTIL condition: \"Privacy\".", ""},
                                {"  ", "The scroll could not be completed on this screen.", ""},
                                {"Privacy", "The list is empty.", " The list is empty. "}};
  for (const auto& c : cases) {
    // The case is captured by value, so the installed answer does not depend on the loop variable.
    // With no tile ids no list is found, whatever reason comes along.
    world.respond("listIdentificationV2", [c](const auto&) {
      return InferenceBackend::answer(json{{"description", ""}, {"tileIds", json::array()},
                                           {"userFacingReason", c.answered}}.dump());
    });
    auto interaction = std::make_shared<model::ScrollInteraction>();
    interaction->setPrompt("settings list");
    interaction->setUntil(c.until);
    interaction->setDirection(ScrollDirection::down);
    interaction->setSpeed(ScrollSpeed::fast);
    interaction->setAiSegmentationMode(model::AISegmentationMode::none);
    auto step = model::ToolboxItem::make("Scroll", interaction);
    auto test = model::Test::make(base::Uuid::random(), "t", {step}, 0);
    base::CancellationToken token;
    StepRun run{*step, *test, 0, false, token};
    // A reason already recorded is kept by the step runner, so one left from the previous case
    // would hide the reason expected in this one.
    world.engine->update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    try {
      // The failed scroll reaches the caller as an exception of kind validationFailed; the reason
      // is read from the engine's status afterwards.
      world.onEngine([&] { runScrollStep(*world.engine, *interaction, run); });
      ADD_FAILURE() << "the step passed";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.kind(), AutomationError::Kind::validationFailed);
    }
    EXPECT_EQ(world.engine->status().pendingStepFailureReason, c.reason) << c.until;
    EXPECT_EQ(world.analysis(), kListDetectionFailed);
  }
  EXPECT_TRUE(device->gestures.empty());
}

TEST_F(ScrollUntilWorld, AGestureOnARefusedInjectorIsNeitherSentNorStamped) {
  int stamps = 0;
  boot(listScreen(6), "list", false);
  // The engine that boot made is replaced by one with two changed dependencies: a counter for
  // stamped inputs, and a coordinator that can be told to refuse.
  auto deps = dependencies(ai.client, ai.tracker);
  deps.noteDirectInput = [&](base::Date) { ++stamps; };
  deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter&) {
    auto made = std::make_unique<rig::CountingCoordinator>();
    // A plain pointer kept for the test's use; the engine owns the coordinator, so the pointer is
    // good for as long as that engine lives.
    coordinator = made.get();
    return made;
  };
  engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
  // The injector belongs to the engine's state, so the new engine has to be given it again.
  engine->setEventInjector(injector);
  // Stops the test if there is no coordinator, before the refusal is set through the pointer
  // below.
  ASSERT_TRUE(engine->activeTargetCoordinator());
  const base::NormalizedRect list{0, 0.1, 1, 0.9};
  // Calls the gesture directly, without list detection or condition check, so one call stands for
  // one swipe and one stamp.
  engine->scroll().injectScrollGesture(list, ScrollDirection::down, ScrollSpeed::normal, 0.5, false);
  EXPECT_EQ(swipes().size(), 1u);
  EXPECT_EQ(stamps, 1);
  coordinator->refusal = AutomationError::injectorMismatch("Pixel", "iPhone");
  EXPECT_THROW(engine->scroll().injectScrollGesture(list, ScrollDirection::down, ScrollSpeed::normal, 0.5, false),
               AutomationError);
  // Both counts stay at 1: the refusal takes effect before the swipe is sent and before the input
  // is stamped.
  EXPECT_EQ(swipes().size(), 1u);
  EXPECT_EQ(stamps, 1);
}

}  // namespace
}  // namespace quarnel::automation::scroll
