// The drag step against the stand-in device's slider and the scripted inference backend:
// fixed drags, the automatic drag with its candidate passes and tournament, and the texts of
// its failures.
#include <map>

#include "app/automation/testing/drag_world.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"

namespace quarnel::automation::drag_test {
namespace {

using std::chrono::seconds;
using Swipes = std::vector<std::vector<std::string>>;

// The tournament's answers: comparisons and validations by the request's mode.
void answerTournament(DragWorld& world, std::string comparison, std::string validation,
                      std::string userFacingReason = "") {
  // The handler runs later, on requests made during the step, so the answers are captured by
  // value; only the world, which outlives the step, is held by reference.
  world.inference.stand.respond("dragTournament", [&world, comparison, validation, userFacingReason](const auto& prompt) {
    const auto mode = prompt.params.value("mode", std::string());
    // Noting the mode puts comparisons and validations into the same event list as the box
    // requests, which is how the tests check their order and number.
    world.note(mode);
    json answer{{"winner", mode == "comparison" ? comparison : validation}, {"reasoning", "looks like the handle"}};
    if (!userFacingReason.empty()) answer["userFacingReason"] = userFacingReason;
    return InferenceBackend::answer(answer.dump());
  });
}

// Both localisation requests of a pass meet at the gate before either is answered.
void answerBoxes(DragWorld& world, PairGate& gate, std::function<std::string(int call)> box) {
  world.inference.stand.respond("boundingBoxLocalization", [&world, &gate, box](const auto& prompt) {
    // Has to be tested first: the question about the track contains the handle's name too and is
    // not equal to it, so it would otherwise be answered as an unknown element.
    if (asksForTrack(prompt.params)) {
      world.note("track");
      // "the whole track of " is 19 characters long, so the step's own words must follow it
      // directly.
      EXPECT_EQ(prompt.params.value("what", std::string()).find("volume slider handle"), 19u);
      return InferenceBackend::answer(trackBox());
    }
    if (prompt.params.value("what", std::string()) != "volume slider handle") {
      world.note("box none");  // a target named by what is on the screen: no such element
      return InferenceBackend::answer(R"({"x":0,"y":0,"width":0,"height":0,"confidence":"none"})");
    }
    bool met = false;
    const int call = gate.enter(&met);
    // A request that was not joined by its partner leaves a different event, so asking for the two
    // candidates one after the other would fail the tests that compare the events.
    world.note(met ? "boundingBox" : "boundingBox (alone)");
    EXPECT_EQ(prompt.params.value("what", std::string()), "volume slider handle");
    // The steps using this helper search the whole screen and give no hint, so the three optional
    // parameters have to be left out of the request.
    EXPECT_FALSE(prompt.params.contains("regionOfInterest"));
    EXPECT_FALSE(prompt.params.contains("roiBounds"));
    EXPECT_FALSE(prompt.params.contains("locationHint"));
    return InferenceBackend::answer(box(call));
  });
}

TEST_F(DragWorld, AFixedDragSwipesOnceAndAsksTheAINothing) {
  start(10);
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});
  step->setTo(base::NormalizedPoint{0.75, kSliderY});

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));

  // The screen is 540 pixels wide, so 0.1 becomes 54 and 0.75 becomes 405. The last argument is
  // the swipe's duration in milliseconds.
  EXPECT_EQ(swipes(), (Swipes{{"input", "swipe", "54", "610", "405", "610", "500"}}));
  EXPECT_EQ(coordinator->validations, 1);
  EXPECT_EQ(coordinator->reachabilityProbes, 0);  // a step only looks at the injector
  EXPECT_TRUE(inference.stand.functionRequests().empty());
  EXPECT_EQ(engine->status().currentAction, "Drag complete");
  EXPECT_EQ(volumeLabel(), "Volume 75%");
}

// Only the start is set. The step must give up before inject, which the count of zero validations
// shows.
TEST_F(DragWorld, AFixedDragWithoutBothPointsFailsWithoutInput) {
  start(10);
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});

  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*step); }));

  EXPECT_TRUE(swipes().empty());
  EXPECT_EQ(coordinator->validations, 0);
  EXPECT_EQ(engine->status().currentAction, "Drag failed: Missing from/to coordinates for hardcoded mode");
  EXPECT_EQ(engine->status().lastAnalysisResult, "Hardcoded drag requires both 'from' and 'to' coordinates");
}

TEST_F(DragWorld, PointsThatAreNotNumbersNeverBecomeASwipe) {
  start(10);
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{std::nan(""), kSliderY});
  step->setTo(base::NormalizedPoint{0.75, kSliderY});
  // Unlike a missing point, a NaN is reported by an exception and not by a false result.
  EXPECT_THROW(onEngine([&] { return drags->executeDragStep(*step); }), AutomationError);
  EXPECT_TRUE(swipes().empty());

  // A point off the screen is pulled onto its edge.
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});
  // 1.7 is clamped to 1.0, which is pixel 540 and the slider's full value.
  step->setTo(base::NormalizedPoint{1.7, kSliderY});
  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));
  EXPECT_EQ(swipes(), (Swipes{{"input", "swipe", "54", "610", "540", "610", "500"}}));
  EXPECT_EQ(volumeLabel(), "Volume 100%");
}

TEST_F(DragWorld, AnAutomaticDragFindsTheHandleInParallelThenComparesValidatesAndDrags) {
  start(10);
  PairGate gate;
  // Both candidates get the same box, so the comparison alone decides: "A" makes candidate 1 the
  // winner.
  answerBoxes(*this, gate, [](int) { return handleBox(10); });
  answerTournament(*this, "A", "a");
  // A percentage must not reach the brain. The handler is there to leave an event if it does,
  // which would break the comparison of events below.
  inference.stand.respond("dragBrain", [this](const auto&) {
    note("dragBrain");
    return InferenceBackend::answer(R"({"description":"","tileIds":[]})");
  });
  auto step = autoStep("volume slider handle", "75%");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));

  // The percentage is a place on the track, whose box is asked for after the handle's.
  EXPECT_EQ(seenEvents(), (std::vector<std::string>{"boundingBox", "boundingBox", "comparison", "validation", "track"}));
  const auto sent = swipes();
  ASSERT_EQ(sent.size(), 1u);
  const auto& swipe = sent[0];
  // Arguments 2 and 3 are the start and 4 and 5 the end. 75% of this track is 0.75 * 540 = 405.
  EXPECT_EQ(swipe[4], "405");
  EXPECT_EQ(swipe[5], swipe[3]);  // along the track
  EXPECT_EQ(swipe[6], "500");
  EXPECT_EQ(volumeLabel(), "Volume 75%");
  EXPECT_EQ(engine->status().currentAction, "Drag complete");

  const auto& images = engine->dragDebug().tournamentMatchImages;
  // One picture for the match and one for the validation, in the order they were played.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].label, "Match-1: #1 vs #2 \u2192 #1 WINS");
  EXPECT_EQ(images[1].label, "VALIDATION: #1 \u2705 VALID");
  EXPECT_TRUE(engine->dragDebug().tournamentCandidatesImage);
  ASSERT_TRUE(engine->dragDebug().tournamentDebugText);
  EXPECT_TRUE(engine->dragDebug().tournamentDebugText->ends_with("\U0001F3C6 CHAMPION: #1 at (0.100, 0.508)"));
  // The request for the track comes after the tournament, and its answer must not replace the
  // report as the analysis text.
  EXPECT_EQ(engine->status().lastAnalysisResult, engine->dragDebug().tournamentDebugText);
  // The vision panel shows the champion on the screen, at the screen's size.
  ASSERT_TRUE(engine->analysis().lastVisionMap);
  // The full width tells the champion's picture from the candidates overview, which is put
  // together from thumbnails.
  EXPECT_EQ(engine->analysis().lastVisionMap->image->pixelWidth(), kWidth);
  EXPECT_TRUE(engine->analysis().lastVisionMap->tiles->empty());
}

// Sliders of other apps: a track that does not span the screen, lying or standing, with and
// without a value label, and a target named by another element. The AI stand-in answers from
// what the device draws: the handle's box where the handle is, the track's box, the label's.
struct SliderCase {
  const char* name;
  std::vector<int> track;  // x, y, width, height in pixels
  bool label;
  const char* to;
  double expected;  // the value after the drag
};

// Describes a screen with one slider and, below it, a "Max" text whose centre is at x 500. That is
// past the track's right end at 480, so a drag onto it takes a lying slider to its full value.
json sliderOfItsOwn(const SliderCase& c, double value) {
  json slider{{"id", "volume"}, {"track", c.track}, {"value", value}, {"handleSize", 50}};
  if (c.label) slider["label"] = {{"rect", {40, 120, 300, 60}}, {"prefix", "Level "}, {"fontSize", 36}};
  return {{"background", {250, 250, 250}},
          {"elements", json::array({{{"id", "max"}, {"text", "Max"}, {"rect", {470, 1000, 60, 40}}, {"fontSize", 28}}})},
          {"sliders", json::array({slider})}};
}

// Tells the three questions apart by their text: the track, the element "Max", and otherwise the
// handle. The boxes are worked out in pixels and divided by the screen's size, as the answers are
// fractions.
void answerFromTheScreen(DragWorld& world, const SliderCase& c) {
  world.inference.stand.respond("boundingBoxLocalization", [&world, c](const auto& prompt) {
    const auto what = prompt.params.value("what", std::string());
    const double tx = c.track[0], ty = c.track[1], tw = c.track[2], th = c.track[3];
    json box{{"confidence", "high"}};
    if (asksForTrack(prompt.params)) {
      world.note("track");
      box.update({{"x", tx / kWidth}, {"y", ty / kHeight}, {"width", tw / kWidth}, {"height", th / kHeight}});
    } else if (what.find("Max") != std::string::npos) {
      world.note("element");
      box.update({{"x", 470.0 / kWidth}, {"y", 1000.0 / kHeight}, {"width", 60.0 / kWidth}, {"height", 40.0 / kHeight}});
    } else {
      world.note("handle");
      // The value is read from the device when the request arrives, so the box follows the handle
      // as it is drawn then.
      const double v = world.sliderValue() / 100;
      const bool lying = tw > th;
      // On the lying track at value 50 the centre is 60 + 0.5 * 420 = 270 across. On a standing
      // one it is 300 + 0.5 * 600 = 600 down, the value growing towards the bottom. The 25 taken
      // off below is half the handle's size of 50.
      const double cx = lying ? tx + v * tw : tx + tw / 2, cy = lying ? ty + th / 2 : ty + v * th;
      box.update({{"x", (cx - 25) / kWidth}, {"y", (cy - 25) / kHeight}, {"width", 50.0 / kWidth},
                  {"height", 50.0 / kHeight}});
    }
    return InferenceBackend::answer(box.dump());
  });
}

TEST_F(DragWorld, AnAutomaticDragPlacesAPercentageOnTheTrackAndAnElementTargetOnItsBox) {
  const SliderCase cases[] = {
      {"lying, no label", {60, 700, 420, 16}, false, "30%", 30},
      {"lying, with label", {60, 700, 420, 16}, true, "to 75%", 75},
      // "brightness" holds "right": the standing track's shape decides the axis.
      {"standing, with label", {262, 300, 16, 600}, true, "to 75% of the brightness slider's track", 75},
      {"standing, no label", {262, 300, 16, 600}, false, "20%", 20},
      {"onto another element", {60, 700, 420, 16}, false, "the 'Max' label", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all the cases of this test, so the events of the one before have to
    // go.
    events.clear();
    start(10, false, true, sliderOfItsOwn(c, 50));
    answerFromTheScreen(*this, c);
    answerTournament(*this, "A", "a");
    auto step = autoStep("the level slider's handle", c.to);

    EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); })) << engine->status().currentAction.value_or("");
    // The swipe is sent in whole pixels, and one pixel of a 420 pixel track is about 0.24 of the
    // value; 1.5 leaves room for that.
    EXPECT_NEAR(sliderValue(), c.expected, 1.5);
    EXPECT_EQ(swipes().size(), 1u);
    EXPECT_EQ(engine->status().currentAction, "Drag complete");
    const auto asked = seenEvents();
    // An expected value of 100 marks the one case with an element target. Asking once is the
    // point: the box found is used and not sought again.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string(c.expected == 100 ? "element" : "track")), 1);
  }
}

// A reorderable list of another app: the row is the handle, and the row it goes above or
// below is asked for as the handle was; the AI stand-in answers each row's box where the device
// draws it.
TEST_F(DragWorld, AnAutomaticDragMovesARowAboveOrBelowAnotherRowOfAReorderableList) {
  struct Case {
    std::vector<std::string> before;
    const char* to;
    std::vector<std::string> after;
  };
  // In the first case the 'Milk' box runs from 390 to 470, so "above" aims at 390 + 80 / 4 = 410.
  // In the second it aims at 470 - 20 = 450. Both points are on the row itself, on the side where
  // 'Coffee' is to end up.
  const Case cases[] = {
      {{"Sugar", "Milk", "Coffee"}, "above 'Milk'", {"Sugar", "Coffee", "Milk"}},
      {{"Coffee", "Milk", "Sugar"}, "below 'Milk'", {"Milk", "Coffee", "Sugar"}},
      {{"Coffee", "Sugar", "Milk"}, "to below the 'Milk' row", {"Sugar", "Milk", "Coffee"}},
  };
  // The rows start at 300, 390 and 480. The boxes answered below are 10 pixels shorter than a row,
  // which leaves a gap between neighbours.
  constexpr int kTop = 300, kRow = 90;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    events.clear();
    json screen{{"background", {255, 255, 255}},
                {"elements", json::array({{{"id", "title"}, {"text", "Groceries"}, {"rect", {30, 100, 480, 80}},
                                          {"fontSize", 44}}})},
                {"reorderLists", json::array({{{"id", "groceries"}, {"origin", {30, kTop}}, {"width", 480},
                                               {"rowHeight", kRow}, {"items", c.before}}})}};
    start(10, false, true, screen);
    inference.stand.respond("boundingBoxLocalization", [this](const auto& prompt) {
      const auto what = prompt.params.value("what", std::string());
      // The order is read from the device at each request, so the answer fits the list as it
      // stands at that moment.
      const auto order = listOrder();
      // Starts out as a "none" answer and is overwritten when a row's name occurs in the question.
      // The questions here name one row each, so at most one row matches.
      json box{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}, {"confidence", "none"}};
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (what.find(order[i]) == std::string::npos) continue;
        note(order[i]);
        box.update({{"x", 30.0 / kWidth}, {"y", double(kTop + int(i) * kRow) / kHeight}, {"width", 480.0 / kWidth},
                    {"height", double(kRow - 10) / kHeight}, {"confidence", "high"}});
      }
      return InferenceBackend::answer(box.dump());
    });
    answerTournament(*this, "A", "a");
    auto step = autoStep("the 'Coffee' row", c.to);

    EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); })) << engine->status().currentAction.value_or("");
    EXPECT_EQ(listOrder(), c.after);
    EXPECT_EQ(swipes().size(), 1u);
    const auto asked = seenEvents();
    // The handle's questions name 'Coffee', so a single 'Milk' event means that the target's box
    // was asked for once and used.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string("Milk")), 1);  // the target row, once
  }
}

TEST_F(DragWorld, AnAutomaticDragToANamedPlaceAsksTheBrainWithTheScreensTilesAndDrags) {
  start(10);
  PairGate gate;
  answerBoxes(*this, gate, [](int) { return handleBox(10); });
  answerTournament(*this, "A", "a");
  // The tiles the engine will number on this screen: the same vision steps over the same
  // capture, so the answer can name one far from the handle.
  std::map<std::int64_t, double> midX;
  {
    vision::VisionService vision(std::make_shared<NoText>());
    // The engine passes pixels where this passes PNG data. PNG is lossless, so the vision steps
    // work on the same picture and number the tiles alike.
    const auto png = *vision::ImageUtils::pngData(*engine->screen().captureScreenshot());
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines, {0, 0, 1, 1});
    // The limit of 1000 and the scale have to match those in the step's targetGrid; with others
    // the ids could stand for different tiles.
    auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000,
                                                                rig::kBackingScale);
    for (const auto& tile : tiles.value_or(std::vector<vision::GridTile>{})) midX[tile.id] = tile.contour.boundingBox.midX();
  }
  std::vector<std::int64_t> offered;
  inference.stand.respond("dragBrain", [&](const InferenceBackend::PromptRequest& prompt) {
    note("dragBrain");
    std::string chosen;
    for (const auto& id : prompt.params.value("availableTileIds", json::array())) {
      offered.push_back(id.get<std::int64_t>());
      // Takes the first offered tile in the right half of the screen. The handle is at 0.1, so the
      // target cannot be mistaken for one already reached.
      if (chosen.empty() && midX.count(offered.back()) && midX[offered.back()] > 0.5) chosen = std::to_string(offered.back());
    }
    return InferenceBackend::answer(R"({"description":"the loud end","tileIds":[)" + chosen + "]}");
  });
  // Not a word the geometry knows: only the screen's tiles can say where it is.
  auto step = autoStep("volume slider handle", "the loud end of the track");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));
  // No box for a place that is no element: the brain chooses among the screen's tiles.
  EXPECT_EQ(seenEvents(),
            (std::vector<std::string>{"boundingBox", "boundingBox", "comparison", "validation", "box none", "dragBrain"}));
  // Shows that the ids really were sent; without them the brain's answer would have named no tile.
  EXPECT_FALSE(offered.empty());
  EXPECT_EQ(swipes().size(), 1u);
  EXPECT_EQ(engine->status().currentAction, "Drag complete");
}

TEST_F(DragWorld, ASecondPassNumbersItsCandidatesThreeAndFour) {
  start(10);
  PairGate gate;
  // Calls are counted over both passes. The first two reject the whole first pass, the third gives
  // a real handle, and the fourth has a width of 0 and is dropped.
  answerBoxes(*this, gate, [](int call) {
    if (call <= 2) return std::string(R"({"x":0,"y":0,"width":0,"height":0,"confidence":"none",)"
                                      R"("userFacingReason":"  No slider is visible.\n"})");
    return call == 3 ? handleBox(10) : std::string(R"({"x":0.1,"y":0.1,"width":0,"height":0.1,"confidence":"high"})");
  });
  answerTournament(*this, "A", "a");
  auto step = autoStep("volume slider handle", "75%");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));

  // One of 3 and 4 got the real box; the lone survivor is validated without a match.
  EXPECT_EQ(seenEvents(), (std::vector<std::string>{"boundingBox", "boundingBox", "boundingBox", "boundingBox",
                                                    "validation", "track"}));
  ASSERT_TRUE(engine->dragDebug().tournamentDebugText);
  const auto& report = *engine->dragDebug().tournamentDebugText;
  // Which of the two requests is counted third depends on timing, so either id may be the
  // survivor.
  EXPECT_TRUE(report.find("#3: (0.100, 0.508)") != std::string::npos ||
              report.find("#4: (0.100, 0.508)") != std::string::npos)
      << report;
  // The reason given in the first pass comes out trimmed, and it stays in place even though the
  // second pass succeeds.
  EXPECT_EQ(engine->status().pendingStepFailureReason, "No slider is visible.");
  EXPECT_EQ(volumeLabel(), "Volume 75%");
}

TEST_F(DragWorld, WithoutAChampionAfterTwoPassesTheStepFails) {
  struct Case {
    const char* name;
    const char* comparison;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      // "neither" and an answer with a blank before the letter both eliminate the pair.
      {"neither", "neither", {"boundingBox", "boundingBox", "comparison", "boundingBox", "boundingBox", "comparison"}},
      {"padded letter", " a", {"boundingBox", "boundingBox", "comparison", "boundingBox", "boundingBox", "comparison"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    start(10);
    PairGate gate;
    answerBoxes(*this, gate, [](int) { return handleBox(10); });
    // The validation answer "a" is never used: a pair that is eliminated leaves nobody to
    // validate.
    answerTournament(*this, c.comparison, "a", "Two sliders look alike.");
    auto step = autoStep("volume slider handle", "75%");

    EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*step); }));

    // There is no track request in the list, because the target is looked at only once there is a
    // champion.
    EXPECT_EQ(seenEvents(), c.events);
    EXPECT_TRUE(swipes().empty());
    EXPECT_EQ(engine->status().currentAction, "Drag failed: No valid handle candidates found");
    // The reason attached to the tournament's answers ends up as the step's failure reason, while
    // the status line keeps its fixed text.
    EXPECT_EQ(engine->status().pendingStepFailureReason, "Two sliders look alike.");
    ASSERT_TRUE(engine->status().lastAnalysisResult);
    EXPECT_TRUE(engine->status().lastAnalysisResult->ends_with("\u274C NO CHAMPION"));
  }
}

TEST_F(DragWorld, TransientFailuresAreRetriedAfterOneAndTwoSeconds) {
  start(10);
  PairGate gate;
  inference.stand.respond("boundingBoxLocalization", [&](const auto& prompt) {
    if (asksForTrack(prompt.params)) return InferenceBackend::answer(trackBox());
    bool met = false;
    const int call = gate.enter(&met);
    EXPECT_TRUE(met);
    // Calls 1 to 4 are the first two attempts of both candidates, and 5 and 6 their third. The two
    // requests keep in step, so each attempt finds its partner at the gate.
    return call <= 4 ? InferenceBackend::reply(503, "busy") : InferenceBackend::answer(handleBox(10));
  });
  // Here "B" wins, so the drag is also run with candidate 2 as the champion.
  answerTournament(*this, "B", "a");
  auto step = autoStep("volume slider handle", "75%");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));

  std::vector<base::Clock::Duration> retries;
  // Shorter pauses are left out of the count. The rest are sorted because the two requests wait
  // side by side and their pauses can be recorded in either order.
  for (auto pause : clock.pauses())
    if (pause >= seconds(1)) retries.push_back(pause);
  std::sort(retries.begin(), retries.end());
  EXPECT_EQ(retries, (std::vector<base::Clock::Duration>{seconds(1), seconds(1), seconds(2), seconds(2)}));
  EXPECT_EQ(volumeLabel(), "Volume 75%");
}

TEST_F(DragWorld, AnAnswerLineNamesTheProviderAndTheFailedRequestItsError) {
  start(10);
  // There are just two replies for the two candidates, as a 400 is not transient and must not be
  // asked again.
  inference.stand.script("boundingBoxLocalization", {InferenceBackend::reply(400, "bad"), InferenceBackend::reply(400, "bad")});
  DragEngine::CandidateRequest request;
  request.searchImage = engine->screen().captureScreenshot();
  request.what = "volume slider handle";
  auto candidates = onEngine([&] { return drags->generateCandidateRound(1, request); });
  EXPECT_TRUE(candidates.empty());
  ASSERT_TRUE(engine->status().lastAnalysisResult);
  // rfind with position 0 can match only at the start, so this checks for a prefix.
  EXPECT_EQ(engine->status().lastAnalysisResult->rfind("Error: ", 0), 0u);

  inference.stand.respond("boundingBoxLocalization", [](const auto&) {
    // A centre off the screen (x 0.95 + 0.1) is pulled onto its edge.
    return InferenceBackend::answer(R"({"x":0.95,"y":0.5,"width":0.2,"height":0.1,"confidence":"None"})",
                                    R"({"meta":{"promptId":"id","packVersion":"1","resolvedVia":"pack","model":"m",)"
                                    R"("provider":"gemini","schemaHash":"s","backendVersion":"1"}})");
  });
  candidates = onEngine([&] { return drags->generateCandidateRound(2, request); });
  // Pass 2 numbers its candidates 3 and 4, as the text further down shows.
  ASSERT_EQ(candidates.size(), 2u);
  // The position is the box's centre: 0.95 + 0.2 / 2 = 1.05, pulled back to 1.0, and 0.5 + 0.1 / 2
  // = 0.55.
  EXPECT_EQ(candidates[0].position, (base::NormalizedPoint{1.0, 0.55}));
  EXPECT_EQ(candidates[0].confidence, "None");  // only "none" exactly rejects
  const auto line = engine->status().lastAnalysisResult.value_or("");
  // Both candidates write this line and the later one stays, so either number is right. The
  // provider is taken from the answer's meta data and put in capitals.
  EXPECT_TRUE(line == "[GEMINI] bbox candidate 3: 'volume slider handle'\nBoundingBox: x=0.95, y=0.5, w=0.2, h=0.1, confidence=None" ||
              line == "[GEMINI] bbox candidate 4: 'volume slider handle'\nBoundingBox: x=0.95, y=0.5, w=0.2, h=0.1, confidence=None")
      << line;
}

TEST(DragCandidateRegion, KeepsTheLeftAndTopEdgesAndDropsTheRightAndBottom) {
  // The region runs from 0.2 to 0.7 on both axes. Candidates 1 and 3 lie on the left and top edges
  // and stay; 2 and 4 lie at 0.7 and go. Regions that share an edge therefore do not both claim a
  // point on it.
  const base::NormalizedRect region{0.2, 0.2, 0.5, 0.5};
  const std::vector<HandleCandidate> candidates{{1, {0.2, 0.4}, "high", {}}, {2, {0.7, 0.4}, "high", {}},
                                                {3, {0.4, 0.2}, "high", {}}, {4, {0.4, 0.7}, "high", {}},
                                                {5, {0.5, 0.5}, "high", {}}};
  std::vector<int> kept;
  for (const auto& c : DragEngine::filterCandidatesToRegion(candidates, region)) kept.push_back(c.id);
  EXPECT_EQ(kept, (std::vector<int>{1, 3, 5}));
}

TEST_F(DragWorld, AutomaticDragFailuresBeforeAnyRequest) {
  start(10, false, false);
  // The empty name is refused before the screen is looked at, so the missing screenshot source
  // does not show in the text.
  auto blank = autoStep("", "75%");
  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*blank); }));
  EXPECT_EQ(engine->status().currentAction, "Drag failed: 'what' field is required for auto mode");
  EXPECT_EQ(engine->status().lastAnalysisResult, "Auto mode requires 'what' to specify the drag handle");

  // No screenshot source: a blank "what" is not empty, and the step stops at the capture.
  auto spaced = autoStep(" ", "75%");
  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*spaced); }));
  EXPECT_EQ(engine->status().currentAction, "Drag failed: No screenshot available");
  EXPECT_TRUE(inference.stand.functionRequests().empty());

  // Escape held at the start: nothing at all, not even a text.
  engine->update(&EngineStatus::currentAction, "before");
  // The step is the one that failed at the capture a moment ago. With escape held it must return
  // before writing any status, so "before" is still there.
  escape = true;
  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*spaced); }));
  EXPECT_EQ(engine->status().currentAction, "before");
}

TEST_F(DragWorld, ATargetWithinOneHundredthOfTheHandleCountsAsReached) {
  // The offset is added on both axes. A null analysis means that the text is not compared, and
  // swiped says whether input must have been sent.
  struct Case {
    const char* name;
    double offset;
    DragTargetResolutionMethod method;
    std::optional<std::string> reasoning;
    bool passed;
    const char* action;
    const char* analysis;
    bool swiped;
  };
  const Case cases[] = {
      {"just inside", 0.009, DragTargetResolutionMethod::tileTarget, {}, true, "Drag: Handle already at target position",
       nullptr, false},
      {"fallback inside", 0.009, DragTargetResolutionMethod::fallback, {}, false,
       "Drag failed: Could not resolve target 'the loud end' (fallback to source position)",
       "Target resolution returned fallback: unknown", false},
      {"fallback with reason", 0, DragTargetResolutionMethod::fallback, std::string("no tile"), false,
       "Drag failed: Could not resolve target 'the loud end' (fallback to source position)",
       "Target resolution returned fallback: no tile", false},
      {"one hundredth", 0.01, DragTargetResolutionMethod::geometric, {}, true, "Drag complete", nullptr, true},
      {"fallback away", 0.2, DragTargetResolutionMethod::fallback, {}, true, "Drag complete", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(10, true);
    noBoxes();
    const base::NormalizedPoint handle{0.1, kSliderY};
    // Set before the call, so that the brain's decision is known exactly: the target's distance
    // from the handle and the method are all that vary.
    scripted->target = DragTargetDecision{{handle.x + c.offset, handle.y + c.offset}, c.method, c.reasoning};
    auto step = autoStep("volume slider handle", "the loud end");
    // Calls the target resolution directly with a known handle, which leaves the candidates and
    // the tournament out of it.
    EXPECT_EQ(onEngine([&] { return drags->resolveDragTarget(*step, handle); }), c.passed);
    EXPECT_EQ(engine->status().currentAction, c.action);
    if (c.analysis) {
      EXPECT_EQ(engine->status().lastAnalysisResult, c.analysis);
    }
    EXPECT_EQ(swipes().size(), c.swiped ? 1u : 0u);
  }

  // Started anew without a scripted target, so the brain has no decision to give and the step has
  // to report the failure itself.
  start(10, true);
  noBoxes();
  auto step = autoStep("volume slider handle", "the loud end");
  EXPECT_FALSE(onEngine([&] { return drags->resolveDragTarget(*step, {0.1, kSliderY}); }));
  // The status line is the fixed text; why no element was placed is the step's failure reason.
  EXPECT_EQ(engine->status().currentAction, "Drag failed: Could not resolve target 'the loud end'");
  EXPECT_EQ(engine->status().lastAnalysisResult, "Target resolution failed for: the loud end");
  EXPECT_EQ(
      engine->status().pendingStepFailureReason,
      "Drag failed: Could not resolve target 'the loud end': no element of that description was found on the screen");
}

TEST_F(DragWorld, AnInjectorThatIsNotTheTargetsStopsTheDragWithItsError) {
  start(10);
  // The refusal is raised where inject validates the injector, which is after the points were
  // checked and before the swipe.
  coordinator->refusal = AutomationError::injectorMismatch("emulator-5554", "simulator");
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});
  step->setTo(base::NormalizedPoint{0.75, kSliderY});
  EXPECT_THROW(onEngine([&] { return drags->executeDragStep(*step); }), AutomationError);
  EXPECT_TRUE(swipes().empty());
  // The status was written before the injection and nothing follows the exception, so the text of
  // the attempted drag remains, with 0.508 shown as 0.51.
  EXPECT_EQ(engine->status().currentAction, "Dragging from (0.10, 0.51) to (0.75, 0.51)");
}

}  // namespace
}  // namespace quarnel::automation::drag_test
