// The drag-until loop: converging on a value with the AI brain over the stand-in slider,
// re-anchoring a stuck handle, and the limits and texts that end it.
#include <algorithm>

#include "app/automation/testing/drag_world.hpp"

namespace quarnel::automation::drag_test {
namespace {

using std::chrono::milliseconds;

// Rounds to the nearest whole percent, so a slider at 39.6 reads "Volume 40%".
std::string labelOf(double value) { return "Volume " + std::to_string(std::lround(value)) + "%"; }

struct UntilWorld : DragWorld {
  std::mutex actionsMutex;
  std::vector<std::string> actions;
  // Declared after the mutex and the list that its callback uses. Members are destroyed in reverse
  // order, so the subscription goes first.
  base::Subscription subscription;

  // The AI reads the slider's value off the device and says which way 40 lies (or always
  // `fixed` when given); the condition holds when the label reads 40.
  void answerHonestly(std::string fixed = "") {
    inference.stand.respond("visualCheck", [this](const auto&) {
      note("visualCheck");
      // Compares the rounded value, so anything from 39.5 up to just below 40.5 meets the
      // condition and the dragged handle need not land exactly.
      return InferenceBackend::answer(json{{"boolValue", std::lround(sliderValue()) == 40}}.dump());
    });
    inference.stand.respond("dragBrain", [this, fixed](const auto& prompt) {
      // The noted number is the length of the history sent with the prompt, which lets a test see
      // how many movements the brain knew of at each question.
      note("dragBrain " + std::to_string(prompt.params.at("dragHistory").size()));
      EXPECT_EQ(prompt.params.value("mode", std::string()), "directionGuidance");
      const double value = sliderValue();
      // A value of exactly 40 would give "left", but the loop checks the condition before it asks
      // the brain, so the honest answer is not needed there.
      const std::string direction = !fixed.empty() ? fixed : value < 40 ? "right" : "left";
      return InferenceBackend::answer(json{{"direction", direction}, {"currentValue", labelOf(value)}}.dump());
    });
  }

  void recordActions() {
    // The callback hears of changes only, so the same text written twice in a row is recorded
    // once. A cleared action is skipped.
    subscription = engine->watchStatus(&EngineStatus::currentAction, [this](const auto& value) {
      std::lock_guard lock(actionsMutex);
      if (value) actions.push_back(*value);
    });
  }

  std::vector<std::string> startsOfSwipes() {
    std::vector<std::string> starts;
    // A swipe is recorded as the words `input swipe x1 y1 x2 y2 ms`, so indexes 2 and 3 are the
    // start and index 4 is the end's x.
    for (const auto& swipe : swipes()) starts.push_back(swipe[2] + "," + swipe[3]);
    return starts;
  }
};

TEST_F(UntilWorld, ConvergesOnTheValueWithHalvedStepsAfterAReversal) {
  start(10);
  answerHonestly();
  recordActions();
  auto step = autoStep("volume slider handle", "the right end", "volume shows 40");

  // The until text in the step turns the resolving of the target into the whole loop, so this one
  // call performs all the swipes and returns true only because the condition was met.
  EXPECT_TRUE(onEngine([&] { return drags->resolveDragTarget(*step, {0.1, kSliderY}); }));

  // Right 0.12 three times, past 40, then left by half a step.
  const auto sent = swipes();
  ASSERT_EQ(sent.size(), 4u);
  // Start x 0.1 becomes pixel 54, which fits a width of 540. The end, 0.22, gives 118.8 and is
  // sent as 118, so fractions are cut off. The next ends, 0.34 and 0.46, give 183 and 248 the same
  // way.
  EXPECT_EQ(sent[0], (std::vector<std::string>{"input", "swipe", "54", "610", "118", "610", "300"}));
  EXPECT_EQ(sent[1][4], "183");
  EXPECT_EQ(sent[2][4], "248");
  // Stepping back 0.06 from 0.46 should give 0.40, or pixel 216. Floating-point sums can fall just
  // under it, and cutting off the fraction then yields 215.
  EXPECT_TRUE(sent[3][4] == "215" || sent[3][4] == "216") << sent[3][4];
  // Each iteration checks first and asks the brain only after a false verdict. Four movements
  // therefore need five checks, and the last check ends the loop without a question.
  EXPECT_EQ(seenEvents(), (std::vector<std::string>{"visualCheck", "dragBrain 0", "visualCheck", "dragBrain 1",
                                                    "visualCheck", "dragBrain 2", "visualCheck", "dragBrain 3",
                                                    "visualCheck"}));
  EXPECT_EQ(volumeLabel(), "Volume 40%");
  EXPECT_EQ(engine->status().currentAction, "UNTIL condition met: 'volume shows 40'");
  EXPECT_EQ(engine->status().lastAnalysisResult, "Drag UNTIL condition met after 5 iterations");
  int settles = 0, checkSettles = 0;
  for (auto pause : clock.pauses()) {
    settles += pause == milliseconds(300);
    checkSettles += pause == milliseconds(1500);
  }
  // One settling pause for each of the four swipes.
  EXPECT_EQ(settles, 4);
  // Each UNTIL check is the engine's visual check: the post-tap pause before its capture, and
  // its status lines.
  EXPECT_EQ(checkSettles, 5);
  // Status changes reach subscribers through the main executor, so `actions` is complete only
  // after its due tasks have run. Reading `engine->status()` directly needs no such step.
  main->runDue();
  {
    std::lock_guard lock(actionsMutex);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "Checking: 'volume shows 40'"), 5) << actions.size();
  }
  // A met condition leaves the brain ready for the next loop.
  EXPECT_EQ(engine->dragBrain().currentStepSize, DragBrain::kInitialStepSize);
  EXPECT_EQ(engine->dragBrain().reversalCount, 0);
}

TEST_F(UntilWorld, AStuckValueReanchorsThreeTimesThenGoesOn) {
  start(10);
  answerHonestly("up");  // across the track: the handle never moves and its value stays
  recordActions();

  const base::NormalizedPoint handle{0.1, kSliderY};
  EXPECT_FALSE(onEngine([&] {
    // The arguments are the condition, the handle's description, the region, the handle's position
    // and the target point. The last one reaches the brain as `targetDirection`.
    return drags->dragUntil("volume shows 40", "volume slider handle", core::RegionOfInterest::all, handle, {0.9, kSliderY});
  }));

  // The third movement starts where the first did, and so do the next two; after the third
  // re-anchor the stall is ignored and the handle climbs until the screen's edge stops it.
  const auto starts = startsOfSwipes();
  // Asserted, not expected, because the lines below index up to the seventh start.
  ASSERT_EQ(starts.size(), 8u);
  EXPECT_EQ(starts[2], starts[0]);
  EXPECT_EQ(starts[3], starts[0]);
  EXPECT_EQ(starts[4], starts[0]);
  EXPECT_EQ(starts[5], starts[1]);
  EXPECT_NE(starts[6], starts[5]);
  EXPECT_EQ(engine->status().currentAction, "Reached bounds");
  EXPECT_EQ(engine->status().lastAnalysisResult, "Drag UNTIL failed: Cannot continue, screen bounds reached");
  main->runDue();
  std::vector<std::string> reanchors;
  for (const auto& action : actions)
    if (action.rfind("Re-anchoring", 0) == 0) reanchors.push_back(action);
  EXPECT_EQ(reanchors, (std::vector<std::string>{"Re-anchoring (attempt 1/3)...", "Re-anchoring (attempt 2/3)...",
                                                 "Re-anchoring (attempt 3/3)..."}));
  // A purely vertical climb leaves the horizontal slider where it was, which is why every reading
  // was equal and the stall was seen at all.
  EXPECT_EQ(volumeLabel(), "Volume 10%");
}

// A scripted decision that always asks for another movement. `conditionMet` stays false and there
// is no reasoning, so a loop fed with these ends only by a limit or by running out of decisions.
DragStepDecision move(double x, std::string value) {
  DragStepDecision decision;
  decision.nextTarget = base::NormalizedPoint{x, kSliderY};
  decision.duration = 0.3;
  decision.currentValue = std::move(value);
  decision.currentStateDescription = "moving";
  return decision;
}

TEST_F(UntilWorld, FifteenIterationsEndTheLoopWithTheReanchorCount) {
  struct Case {
    const char* name;
    std::function<std::string(int)> value;  // the value read at each iteration, from 1
    const char* analysis;
  };
  // The value texts alone decide whether an iteration counts as stuck. In the last case iterations
  // 14 and 15 both read "14%", so a stall found in the final iteration is still counted although
  // no movement can follow it.
  const Case cases[] = {
      {"never stuck", [](int i) { return std::to_string(i) + "%"; },
       "Drag UNTIL condition NOT met after 15 iterations (re-anchored 0 times)"},
      {"equal but empty values", [](int) { return std::string(); },
       "Drag UNTIL condition NOT met after 15 iterations (re-anchored 0 times)"},
      {"always stuck", [](int) { return std::string("50%"); },
       "Drag UNTIL condition NOT met after 15 iterations (re-anchored 3 times)"},
      {"stuck in the fifteenth", [](int i) { return std::to_string(std::min(i, 14)) + "%"; },
       "Drag UNTIL condition NOT met after 15 iterations (re-anchored 1 times)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(10, true, false);
    // The target alternates between x 0.11 and 0.10, so the handle stays well inside the screen
    // and the bounds cannot end the loop before the fifteenth iteration.
    for (int i = 1; i <= 15; ++i) scripted->steps.push_back(move(0.1 + 0.01 * (i % 2), c.value(i)));

    EXPECT_FALSE(onEngine([&] {
      return drags->dragUntil("volume shows 40", "knob", core::RegionOfInterest::all, {0.1, kSliderY}, {0.9, kSliderY});
    }));

    EXPECT_EQ(scripted->seen.size(), 15u);
    // The last iteration moves the handle too; the limit is applied after it.
    EXPECT_EQ(swipes().size(), 15u);
    EXPECT_EQ(engine->status().lastAnalysisResult, c.analysis);
    EXPECT_EQ(scripted->seen.back().iterationIndex, 15);
    EXPECT_EQ(scripted->seen.back().targetDirection, (base::NormalizedPoint{0.9, kSliderY}));
  }
}

TEST_F(UntilWorld, TheHistoryKeepsTheSixNewestMovements) {
  start(10, true, false);
  for (int i = 1; i <= 8; ++i) scripted->steps.push_back(move(0.1 + 0.01 * i, std::to_string(i) + "%"));
  EXPECT_FALSE(onEngine([&] {
    return drags->dragUntil("volume shows 40", "knob", core::RegionOfInterest::all, {0.1, kSliderY}, {0.9, kSliderY});
  }));
  // Eight scripted movements plus the ninth question, which finds no decision left.
  ASSERT_EQ(scripted->seen.size(), 9u);
  const auto& history = scripted->seen[7].dragHistory;  // after seven movements
  ASSERT_EQ(history.size(), 6u);
  // Seven movements were made and six are kept, so iteration 1 is the one dropped.
  EXPECT_EQ(history.front().iteration, 2);
  EXPECT_EQ(history.back().iteration, 7);
  EXPECT_EQ(history.back().currentValue, "7%");
  EXPECT_EQ(history.back().stateDescription, "moving");
  // The ninth decision is missing: the brain returned nothing.
  EXPECT_EQ(engine->status().currentAction, "Brain failed to decide next step");
  EXPECT_EQ(engine->status().lastAnalysisResult, "Drag UNTIL failed: brain returned nil");
}

TEST_F(UntilWorld, TheBrainsDecisionsEndTheLoopWithTheirTexts) {
  struct Case {
    const char* name;
    DragStepDecision decision;
    bool result;
    const char* action;
    const char* analysis;
  };
  DragStepDecision met;
  met.conditionMet = true;
  // Everything at its default: no target and no texts, so the loop has to supply its own wording
  // for both status fields.
  DragStepDecision bare;
  DragStepDecision stop;
  // The state description becomes the current action, while the reasoning follows "Drag UNTIL
  // failed: " in the analysis.
  stop.currentStateDescription = "Cannot converge after 8 reversals";
  stop.reasoning = "Pendulum did not settle on target value";
  const Case cases[] = {
      {"met at once", met, true, "UNTIL condition met: 'volume shows 40'", "Drag UNTIL condition met after 1 iterations"},
      {"no target, no texts", bare, false, "Cannot continue drag", "Drag UNTIL failed: no target"},
      {"a stop", stop, false, "Cannot converge after 8 reversals", "Drag UNTIL failed: Pendulum did not settle on target value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(10, true, false);
    scripted->steps = {c.decision};
    EXPECT_EQ(onEngine([&] {
                return drags->dragUntil("volume shows 40", "knob", core::RegionOfInterest::all, {0.1, kSliderY},
                                        {0.9, kSliderY});
              }),
              c.result);
    // Holds for all three cases: a met condition or a missing target ends the iteration before any
    // input is sent.
    EXPECT_TRUE(swipes().empty());
    EXPECT_EQ(engine->status().currentAction, c.action);
    EXPECT_EQ(engine->status().lastAnalysisResult, c.analysis);
  }

  // Escape held before an iteration: no text, no question to the brain.
  start(10, true, false);
  escape = true;
  // A marker text: if the loop wrote any action before it noticed the key, the marker would be
  // gone.
  engine->update(&EngineStatus::currentAction, "before");
  EXPECT_FALSE(onEngine([&] {
    return drags->dragUntil("volume shows 40", "knob", core::RegionOfInterest::all, {0.1, kSliderY}, {0.9, kSliderY});
  }));
  EXPECT_TRUE(scripted->seen.empty());
  EXPECT_EQ(engine->status().currentAction, "before");
}

TEST_F(UntilWorld, AnAIPointThatIsNotANumberStopsTheLoopBeforeTheDevice) {
  start(10, true, false);
  // Every ordered comparison with NaN is false, so a test such as x < 0 or x > 1 would not catch
  // this point. The loop has to reject it explicitly, by throwing.
  scripted->steps = {move(std::nan(""), "10%")};
  EXPECT_THROW(onEngine([&] {
                 return drags->dragUntil("volume shows 40", "knob", core::RegionOfInterest::all, {0.1, kSliderY},
                                         {0.9, kSliderY});
               }),
               AutomationError);
  EXPECT_TRUE(swipes().empty());
}

TEST(DragReanchor, NeedsTwoEqualNonEmptyValues) {
  const auto entry = [](double x, std::string value) { return DragHistoryEntry{1, {x, 0.5}, {x + 0.1, 0.5}, "", value}; };
  // The two newest readings agree, so the result is where the earlier of those two movements
  // started: 0.1, not 0.2.
  EXPECT_EQ(DragEngine::findReanchorPoint({entry(0.1, "5"), entry(0.2, "5")}), (base::NormalizedPoint{0.1, 0.5}));
  EXPECT_FALSE(DragEngine::findReanchorPoint({entry(0.1, "5")}));
  EXPECT_FALSE(DragEngine::findReanchorPoint({entry(0.1, ""), entry(0.2, "")}));
  EXPECT_FALSE(DragEngine::findReanchorPoint({entry(0.1, "5"), entry(0.2, "6")}));
  // Only the newest pair counts. The differing "4" before it neither prevents the re-anchor nor
  // shifts it back to 0.1.
  EXPECT_EQ(DragEngine::findReanchorPoint({entry(0.1, "4"), entry(0.2, "5"), entry(0.3, "5")}),
            (base::NormalizedPoint{0.2, 0.5}));
}

}  // namespace
}  // namespace quarnel::automation::drag_test
