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
  world.inference.stand.respond("dragTournament", [&world, comparison, validation, userFacingReason](const auto& prompt) {
    const auto mode = prompt.params.value("mode", std::string());
    world.note(mode);
    json answer{{"winner", mode == "comparison" ? comparison : validation}, {"reasoning", "looks like the handle"}};
    if (!userFacingReason.empty()) answer["userFacingReason"] = userFacingReason;
    return InferenceBackend::answer(answer.dump());
  });
}

// Both localisation requests of a pass meet at the gate before either is answered.
void answerBoxes(DragWorld& world, PairGate& gate, std::function<std::string(int call)> box) {
  world.inference.stand.respond("boundingBoxLocalization", [&world, &gate, box](const auto& prompt) {
    bool met = false;
    const int call = gate.enter(&met);
    world.note(met ? "boundingBox" : "boundingBox (alone)");
    EXPECT_EQ(prompt.params.value("what", std::string()), "volume slider handle");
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

  EXPECT_EQ(swipes(), (Swipes{{"input", "swipe", "54", "610", "405", "610", "500"}}));
  EXPECT_EQ(coordinator->validations, 1);
  EXPECT_TRUE(inference.stand.functionRequests().empty());
  EXPECT_EQ(engine->currentAction(), "Drag complete");
  EXPECT_EQ(volumeLabel(), "Volume 75%");
}

TEST_F(DragWorld, AFixedDragWithoutBothPointsFailsWithoutInput) {
  start(10);
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});

  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*step); }));

  EXPECT_TRUE(swipes().empty());
  EXPECT_EQ(coordinator->validations, 0);
  EXPECT_EQ(engine->currentAction(), "Drag failed: Missing from/to coordinates for hardcoded mode");
  EXPECT_EQ(engine->lastAnalysisResult(), "Hardcoded drag requires both 'from' and 'to' coordinates");
}

TEST_F(DragWorld, PointsThatAreNotNumbersNeverBecomeASwipe) {
  start(10);
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{std::nan(""), kSliderY});
  step->setTo(base::NormalizedPoint{0.75, kSliderY});
  EXPECT_THROW(onEngine([&] { return drags->executeDragStep(*step); }), AutomationError);
  EXPECT_TRUE(swipes().empty());

  // A point off the screen is pulled onto its edge.
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});
  step->setTo(base::NormalizedPoint{1.7, kSliderY});
  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));
  EXPECT_EQ(swipes(), (Swipes{{"input", "swipe", "54", "610", "540", "610", "500"}}));
  EXPECT_EQ(volumeLabel(), "Volume 100%");
}

TEST_F(DragWorld, AnAutomaticDragFindsTheHandleInParallelThenComparesValidatesAndDrags) {
  start(10);
  PairGate gate;
  answerBoxes(*this, gate, [](int) { return handleBox(10); });
  answerTournament(*this, "A", "a");
  inference.stand.respond("dragBrain", [this](const auto&) {
    note("dragBrain");
    return InferenceBackend::answer(R"({"description":"","tileIds":[]})");
  });
  auto step = autoStep("volume slider handle", "75%");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));

  EXPECT_EQ(seenEvents(), (std::vector<std::string>{"boundingBox", "boundingBox", "comparison", "validation"}));
  const auto sent = swipes();
  ASSERT_EQ(sent.size(), 1u);
  const auto& swipe = sent[0];
  EXPECT_EQ(swipe[4], "405");
  EXPECT_EQ(swipe[5], swipe[3]);  // along the track
  EXPECT_EQ(swipe[6], "500");
  EXPECT_EQ(volumeLabel(), "Volume 75%");
  EXPECT_EQ(engine->currentAction(), "Drag complete");

  const auto& images = engine->tournamentMatchImages();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].label, "Match-1: #1 vs #2 \u2192 #1 WINS");
  EXPECT_EQ(images[1].label, "VALIDATION: #1 \u2705 VALID");
  EXPECT_TRUE(engine->tournamentCandidatesImage());
  ASSERT_TRUE(engine->tournamentDebugText());
  EXPECT_TRUE(engine->tournamentDebugText()->ends_with("\U0001F3C6 CHAMPION: #1 at (0.100, 0.508)"));
  EXPECT_EQ(engine->lastAnalysisResult(), engine->tournamentDebugText());
  // The vision panel shows the champion on the screen, at the screen's size.
  ASSERT_TRUE(engine->lastVisionMap());
  EXPECT_EQ(engine->lastVisionMap()->image->pixelWidth(), kWidth);
  EXPECT_TRUE(engine->lastVisionMap()->tiles->empty());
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
    const auto png = *vision::ImageUtils::pngData(*engine->captureScreenshot());
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines, {0, 0, 1, 1});
    auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000);
    for (const auto& tile : tiles.value_or(std::vector<vision::GridTile>{})) midX[tile.id] = tile.contour.boundingBox.midX();
  }
  std::vector<std::int64_t> offered;
  inference.stand.respond("dragBrain", [&](const InferenceBackend::PromptRequest& prompt) {
    note("dragBrain");
    std::string chosen;
    for (const auto& id : prompt.params.value("availableTileIds", json::array())) {
      offered.push_back(id.get<std::int64_t>());
      if (chosen.empty() && midX.count(offered.back()) && midX[offered.back()] > 0.5) chosen = std::to_string(offered.back());
    }
    return InferenceBackend::answer(R"({"description":"the loud end","tileIds":[)" + chosen + "]}");
  });
  // Not a word the geometry knows: only the screen's tiles can say where it is.
  auto step = autoStep("volume slider handle", "the loud end of the track");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));
  EXPECT_EQ(seenEvents(), (std::vector<std::string>{"boundingBox", "boundingBox", "comparison", "validation", "dragBrain"}));
  EXPECT_FALSE(offered.empty());
  EXPECT_EQ(swipes().size(), 1u);
  EXPECT_EQ(engine->currentAction(), "Drag complete");
}

TEST_F(DragWorld, ASecondPassNumbersItsCandidatesThreeAndFour) {
  start(10);
  PairGate gate;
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
                                                    "validation"}));
  ASSERT_TRUE(engine->tournamentDebugText());
  const auto& report = *engine->tournamentDebugText();
  EXPECT_TRUE(report.find("#3: (0.100, 0.508)") != std::string::npos ||
              report.find("#4: (0.100, 0.508)") != std::string::npos)
      << report;
  EXPECT_EQ(engine->pendingStepFailureReason(), "No slider is visible.");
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
    answerTournament(*this, c.comparison, "a", "Two sliders look alike.");
    auto step = autoStep("volume slider handle", "75%");

    EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*step); }));

    EXPECT_EQ(seenEvents(), c.events);
    EXPECT_TRUE(swipes().empty());
    EXPECT_EQ(engine->currentAction(), "Drag failed: No valid handle candidates found");
    EXPECT_EQ(engine->pendingStepFailureReason(), "Two sliders look alike.");
    ASSERT_TRUE(engine->lastAnalysisResult());
    EXPECT_TRUE(engine->lastAnalysisResult()->ends_with("\u274C NO CHAMPION"));
  }
}

TEST_F(DragWorld, TransientFailuresAreRetriedAfterOneAndTwoSeconds) {
  start(10);
  PairGate gate;
  inference.stand.respond("boundingBoxLocalization", [&](const auto&) {
    bool met = false;
    const int call = gate.enter(&met);
    EXPECT_TRUE(met);
    return call <= 4 ? InferenceBackend::reply(503, "busy") : InferenceBackend::answer(handleBox(10));
  });
  answerTournament(*this, "B", "a");
  auto step = autoStep("volume slider handle", "75%");

  EXPECT_TRUE(onEngine([&] { return drags->executeDragStep(*step); }));

  std::vector<base::Clock::Duration> retries;
  for (auto pause : clock.pauses())
    if (pause >= seconds(1)) retries.push_back(pause);
  std::sort(retries.begin(), retries.end());
  EXPECT_EQ(retries, (std::vector<base::Clock::Duration>{seconds(1), seconds(1), seconds(2), seconds(2)}));
  EXPECT_EQ(volumeLabel(), "Volume 75%");
}

TEST_F(DragWorld, AnAnswerLineNamesTheProviderAndTheFailedRequestItsError) {
  start(10);
  inference.stand.script("boundingBoxLocalization", {InferenceBackend::reply(400, "bad"), InferenceBackend::reply(400, "bad")});
  DragEngine::CandidateRequest request;
  request.searchImage = engine->captureScreenshot();
  request.what = "volume slider handle";
  auto candidates = onEngine([&] { return drags->generateCandidateRound(1, request); });
  EXPECT_TRUE(candidates.empty());
  ASSERT_TRUE(engine->lastAnalysisResult());
  EXPECT_EQ(engine->lastAnalysisResult()->rfind("Error: ", 0), 0u);

  inference.stand.respond("boundingBoxLocalization", [](const auto&) {
    // A centre off the screen (x 0.95 + 0.1) is pulled onto its edge.
    return InferenceBackend::answer(R"({"x":0.95,"y":0.5,"width":0.2,"height":0.1,"confidence":"None"})",
                                    R"({"meta":{"promptId":"id","packVersion":"1","resolvedVia":"pack","model":"m",)"
                                    R"("provider":"gemini","schemaHash":"s","backendVersion":"1"}})");
  });
  candidates = onEngine([&] { return drags->generateCandidateRound(2, request); });
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].position, (base::NormalizedPoint{1.0, 0.55}));
  EXPECT_EQ(candidates[0].confidence, "None");  // only "none" exactly rejects
  const auto line = engine->lastAnalysisResult().value_or("");
  EXPECT_TRUE(line == "[GEMINI] bbox candidate 3: 'volume slider handle'\nBoundingBox: x=0.95, y=0.5, w=0.2, h=0.1, confidence=None" ||
              line == "[GEMINI] bbox candidate 4: 'volume slider handle'\nBoundingBox: x=0.95, y=0.5, w=0.2, h=0.1, confidence=None")
      << line;
}

TEST(DragCandidateRegion, KeepsTheLeftAndTopEdgesAndDropsTheRightAndBottom) {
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
  auto blank = autoStep("", "75%");
  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*blank); }));
  EXPECT_EQ(engine->currentAction(), "Drag failed: 'what' field is required for auto mode");
  EXPECT_EQ(engine->lastAnalysisResult(), "Auto mode requires 'what' to specify the drag handle");

  // No screenshot source: a blank "what" is not empty, and the step stops at the capture.
  auto spaced = autoStep(" ", "75%");
  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*spaced); }));
  EXPECT_EQ(engine->currentAction(), "Drag failed: No screenshot available");
  EXPECT_TRUE(inference.stand.functionRequests().empty());

  // Escape held at the start: nothing at all, not even a text.
  engine->setCurrentAction("before");
  escape = true;
  EXPECT_FALSE(onEngine([&] { return drags->executeDragStep(*spaced); }));
  EXPECT_EQ(engine->currentAction(), "before");
}

TEST_F(DragWorld, ATargetWithinOneHundredthOfTheHandleCountsAsReached) {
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
       "Drag failed: Could not resolve target '75%' (fallback to source position)",
       "Target resolution returned fallback: unknown", false},
      {"fallback with reason", 0, DragTargetResolutionMethod::fallback, std::string("no tile"), false,
       "Drag failed: Could not resolve target '75%' (fallback to source position)",
       "Target resolution returned fallback: no tile", false},
      {"one hundredth", 0.01, DragTargetResolutionMethod::geometric, {}, true, "Drag complete", nullptr, true},
      {"fallback away", 0.2, DragTargetResolutionMethod::fallback, {}, true, "Drag complete", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(10, true);
    const base::NormalizedPoint handle{0.1, kSliderY};
    scripted->target = DragTargetDecision{{handle.x + c.offset, handle.y + c.offset}, c.method, c.reasoning};
    auto step = autoStep("volume slider handle", "75%");
    EXPECT_EQ(onEngine([&] { return drags->resolveDragTarget(*step, handle); }), c.passed);
    EXPECT_EQ(engine->currentAction(), c.action);
    if (c.analysis) {
      EXPECT_EQ(engine->lastAnalysisResult(), c.analysis);
    }
    EXPECT_EQ(swipes().size(), c.swiped ? 1u : 0u);
  }

  start(10, true);
  auto step = autoStep("volume slider handle", "75%");
  EXPECT_FALSE(onEngine([&] { return drags->resolveDragTarget(*step, {0.1, kSliderY}); }));
  EXPECT_EQ(engine->currentAction(), "Drag failed: Could not resolve target '75%'");
  EXPECT_EQ(engine->lastAnalysisResult(), "Target resolution failed for: 75%");
}

TEST_F(DragWorld, AnInjectorThatIsNotTheTargetsStopsTheDragWithItsError) {
  start(10);
  coordinator->refusal = AutomationError::injectorMismatch("emulator-5554", "simulator");
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::hardcoded);
  step->setFrom(base::NormalizedPoint{0.1, kSliderY});
  step->setTo(base::NormalizedPoint{0.75, kSliderY});
  EXPECT_THROW(onEngine([&] { return drags->executeDragStep(*step); }), AutomationError);
  EXPECT_TRUE(swipes().empty());
  EXPECT_EQ(engine->currentAction(), "Dragging from (0.10, 0.51) to (0.75, 0.51)");
}

}  // namespace
}  // namespace quarnel::automation::drag_test
