// The AI drag brain against the scripted inference backend: target resolution by words and by
// tiles, the damped pendulum steps and the geometric fallback.
#include <gtest/gtest.h>

#include <mutex>

#include "app/automation/drag/drag_brain.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation {
namespace {

using nlohmann::json;
using testing::InferenceBackend;

// Drives the brain one decision at a time and checks the point, texts and pendulum fields that
// result. The fixture answers direction requests from a list of words and counts the condition
// checks, so a test can script a whole loop, while walk feeds the end of one step back in as the
// start of the next. The pendulum lives in the brain between calls and iteration index 1 starts it
// afresh, so the index passed to observation decides whether a step continues the earlier loop.
// Recorded requests pile up across calls to directions, so tests look at the last one or at a
// difference in count.
struct BrainWorld : ::testing::Test {
  inference::test::InferenceFixture inference;
  std::shared_ptr<const vision::Image> screen =
      std::make_shared<const vision::Image>(inference::test::InferenceFixture::screenshot());
  int conditionChecks = 0;
  int metOnCheck = 0;  // 0: never
  std::mutex mutex;
  std::vector<json> directionRequests;
  // Stays below inference, because members are built in declaration order and this initialiser
  // reads inference.client.
  AIAdaptiveDragBrain brain{{inference.client, [] { return core::TargetPlatform::android; },
                             [this](const std::string&, const base::CancellationToken&) {
                               // The count is raised before the comparison, so the first check is
                               // number 1 and a metOnCheck of 0 matches none.
                               return ++conditionChecks == metOnCheck ? ConditionCheckOutcome::passed
                                                                      : ConditionCheckOutcome::failed;
                             }}};

  // The AI answers these direction words in turn.
  void directions(std::vector<std::string> words) {
    // The list and its position are held by shared pointers because the handler outlives this call
    // and has to advance the same counter from one request to the next.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(words));
    auto next = std::make_shared<std::size_t>(0);
    inference.stand.respond("dragBrain", [this, shared, next](const auto& prompt) {
      std::lock_guard lock(mutex);
      directionRequests.push_back(prompt.params);
      // Once the words run out the answer is "none", which gives no usable direction and sends the
      // brain to its geometric step.
      const auto word = *next < shared->size() ? (*shared)[(*next)++] : std::string("none");
      // The position was already advanced on the line above, so the first answer carries "v1" and
      // the ninth "v9".
      return InferenceBackend::answer(json{{"direction", word}, {"currentValue", "v" + std::to_string(*next)}}.dump());
    });
  }

  DragStepObservation observation(int iteration, base::NormalizedPoint at, base::NormalizedPoint toward = {0.9, 0.5}) {
    DragStepObservation o;
    o.currentPosition = at;
    o.targetDirection = toward;
    o.until = "volume shows 40";
    o.whatDescription = "volume knob";
    o.iterationIndex = iteration;
    o.screenshot = screen;
    return o;
  }

  // One decision per step, each starting where the previous one ended.
  std::vector<DragStepDecision> walk(base::NormalizedPoint from, int steps) {
    std::vector<DragStepDecision> decisions;
    // Counting from 1 matters: index 1 resets the pendulum, so a walk does not inherit reversals
    // from earlier steps.
    for (int i = 1; i <= steps; ++i) {
      auto decision = brain.decideStep(observation(i, from));
      EXPECT_TRUE(decision);
      decisions.push_back(*decision);
      // A stop has no next point; the handle then stays where it was for the following step.
      if (decision->nextTarget) from = *decision->nextTarget;
    }
    return decisions;
  }
};

TEST_F(BrainWorld, HalvesTheStepOnEachReversalAndLabelsIt) {
  directions({"left", "left", "right"});
  // The points run 0.5, 0.38, 0.26 with the full step of 0.12; the turn to the right is the first
  // reversal and halves the step to 0.06, ending at 0.32.
  auto decisions = walk({0.5, 0.5}, 3);
  EXPECT_NEAR(decisions[0].nextTarget->x, 0.38, 1e-12);
  EXPECT_EQ(decisions[0].currentStateDescription, "Step 1: \u2190 (12%)");
  EXPECT_EQ(decisions[0].reasoning, "GPT-guided direction");
  EXPECT_EQ(decisions[0].duration, 0.3);
  EXPECT_EQ(decisions[0].currentValue, "v1");
  EXPECT_NEAR(decisions[2].nextTarget->x, 0.26 + 0.06, 1e-12);
  EXPECT_EQ(decisions[2].currentStateDescription, "Step 3: \u2192 (6%)");
  EXPECT_EQ(brain.reversalCount, 1);

  // The history goes out as two strings an entry, nothing else.
  DragStepObservation withHistory = observation(2, {0.5, 0.5});
  withHistory.dragHistory = {{1, {0.1, 0.2}, {0.3, 0.4}, "Step 1", "40%"}};
  directions({"down"});
  auto down = brain.decideStep(withHistory);
  EXPECT_EQ(directionRequests.back().at("dragHistory"),
            json::parse(R"([{"currentValue":"40%","stateDescription":"Step 1"}])"));
  EXPECT_EQ(directionRequests.back().at("handlePosition"), json::parse(R"({"x":0.5,"y":0.5})"));
  EXPECT_EQ(directionRequests.back().at("whatDescription"), "volume knob");
  // A turn at a right angle is no reversal.
  ASSERT_TRUE(down && down->nextTarget);
  EXPECT_EQ(brain.reversalCount, 1);
  EXPECT_NEAR(down->nextTarget->y, 0.5 + 0.06, 1e-12);
}

TEST_F(BrainWorld, MovesDownFromTheMiddleAndStopsAtTheScreensEdge) {
  directions({"down"});
  auto down = brain.decideStep(observation(1, {0.5, 0.5}));
  ASSERT_TRUE(down && down->nextTarget);
  EXPECT_NEAR(down->nextTarget->y, 0.62, 1e-12);
  EXPECT_EQ(down->nextTarget->x, 0.5);

  directions({"left"});
  // A full step of 0.12 to the left of 0.05 would land at -0.07, so the brain stops instead of
  // offering a point.
  auto edge = brain.decideStep(observation(1, {0.05, 0.5}));
  ASSERT_TRUE(edge);
  EXPECT_FALSE(edge->nextTarget);
  EXPECT_EQ(edge->currentStateDescription, "Reached bounds");
  EXPECT_EQ(edge->reasoning, "Cannot continue, screen bounds reached");
  EXPECT_EQ(edge->duration, 0.5);
}

TEST_F(BrainWorld, GivesUpAfterEightReversalsUntilTheNextLoop) {
  std::vector<std::string> swings;
  for (int i = 0; i < 10; ++i) swings.push_back(i % 2 ? "left" : "right");
  directions(swings);
  // Nine alternating words hold eight reversals, as the first word has nothing to reverse. The
  // ninth decision therefore reaches the limit and comes back without a point.
  auto decisions = walk({0.5, 0.5}, 9);
  // Sizes 0.12, 0.06, 0.03, then the floor of 0.02.
  EXPECT_NEAR(decisions[2].nextTarget->x - decisions[3].nextTarget->x, 0.02, 1e-12);
  EXPECT_FALSE(decisions[8].nextTarget);
  EXPECT_EQ(decisions[8].currentStateDescription, "Cannot converge after 8 reversals");
  EXPECT_EQ(decisions[8].reasoning, "Pendulum did not settle on target value");
  EXPECT_EQ(decisions[8].currentValue, "v9");

  // A failed direction request still moves: the fallback does not look at the count.
  inference.stand.script("dragBrain", {InferenceBackend::reply(400, "bad")});
  // Index 10 keeps the exhausted pendulum, which shows that the geometric step works even with the
  // reversal count at its limit.
  auto fallback = brain.decideStep(observation(10, {0.5, 0.5}));
  ASSERT_TRUE(fallback && fallback->nextTarget);
  EXPECT_EQ(fallback->reasoning, "GPT direction query failed, using geometric fallback");

  // The first iteration of the next loop starts afresh.
  directions({"right"});
  auto fresh = brain.decideStep(observation(1, {0.5, 0.5}));
  ASSERT_TRUE(fresh && fresh->nextTarget);
  // The full step of 0.12 is back, not the floor of 0.02 that the previous loop had shrunk to.
  EXPECT_NEAR(fresh->nextTarget->x, 0.62, 1e-12);
  EXPECT_EQ(brain.reversalCount, 0);
}

TEST_F(BrainWorld, FallsBackToAGeometricStepTowardTheTarget) {
  // One way of ending up without a usable direction: the words the service answers, whether there
  // is a screenshot to ask about, where the target lies, and the expected point and label.
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    bool screenshot;
    base::NormalizedPoint toward;
    double x, y;
    const char* label;
  };
  const Case cases[] = {
      {"stop is no stop", {"stop"}, true, {0.5, 0.9}, 0.5, 0.62, "Step 1: \u2193 (12%)"},
      {"none", {"none"}, true, {0.1, 0.5}, 0.38, 0.5, "Step 1: \u2190 (12%)"},
      {"no screenshot", {}, false, {0.5, 0.1}, 0.5, 0.38, "Step 1: \u2191 (12%)"},
      {"target at the handle moves right", {"sideways"}, true, {0.5, 0.5}, 0.62, 0.5, "Step 1: \u2192 (12%)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    directions(c.answers);
    // Requests from earlier cases are still in the list, so the case is judged by the growth and
    // not by the size.
    const auto before = directionRequests.size();
    auto o = observation(1, {0.5, 0.5}, c.toward);
    if (!c.screenshot) o.screenshot = nullptr;
    auto decision = brain.decideStep(o);
    ASSERT_TRUE(decision && decision->nextTarget);
    EXPECT_NEAR(decision->nextTarget->x, c.x, 1e-12);
    EXPECT_NEAR(decision->nextTarget->y, c.y, 1e-12);
    EXPECT_EQ(decision->currentStateDescription, c.label);
    EXPECT_EQ(decision->reasoning, "GPT direction query failed, using geometric fallback");
    EXPECT_EQ(decision->duration, 0.3);
    // Without a screenshot the brain goes straight to the geometric step; an unusable word still
    // costs one request.
    EXPECT_EQ(directionRequests.size() - before, c.screenshot ? 1u : 0u);
    // A geometric step leaves no remembered direction, so a later answer from the service has
    // nothing to count as a reversal against.
    EXPECT_FALSE(brain.lastDirection);
  }
}

TEST_F(BrainWorld, AMetConditionStopsAndResetsThePendulum) {
  directions({"left", "right", "left", "right"});
  // The four steps before it reverse three times and shrink the step to 0.02, so the reset checked
  // below has something to undo.
  metOnCheck = 5;
  auto decisions = walk({0.5, 0.5}, 5);
  EXPECT_TRUE(decisions[4].conditionMet);
  EXPECT_FALSE(decisions[4].nextTarget);
  EXPECT_EQ(decisions[4].currentStateDescription, "UNTIL condition met");
  EXPECT_EQ(decisions[4].reasoning, "Condition 'volume shows 40' evaluated to true");
  EXPECT_EQ(brain.currentStepSize, 0.12);
  EXPECT_EQ(brain.reversalCount, 0);
  // Five decisions but four requests: the condition is checked before a direction is asked for,
  // and a met condition ends the step there.
  EXPECT_EQ(directionRequests.size(), 4u);
}

// Builds tiles with just an id and a bounding box, kept in the given order.
std::shared_ptr<const std::vector<vision::GridTile>> tiles(std::vector<std::pair<int, base::NormalizedRect>> boxes) {
  auto list = std::make_shared<std::vector<vision::GridTile>>();
  for (auto [id, box] : boxes) {
    vision::GridTile tile;
    tile.id = id;
    tile.contour.boundingBox = box;
    list->push_back(tile);
  }
  return list;
}

TEST_F(BrainWorld, ResolvesWordsWithoutAskingAndOtherTargetsByTheAIsTile) {
  json sent;
  std::vector<std::string> answers{R"({"description":"the slider's end","tileIds":[7,3]})",
                                   R"({"description":"nothing","tileIds":[9,3]})", R"({"description":"","tileIds":[]})"};
  std::size_t next = 0;
  inference.stand.respond("dragBrain", [&](const auto& prompt) {
    std::lock_guard lock(mutex);
    sent = prompt.params;
    // The last answer repeats if more requests come than expected, while next goes on counting
    // them for the check at the end.
    return InferenceBackend::answer(answers[std::min(next++, answers.size() - 1)]);
  });

  DragTargetObservation words;
  words.from = {0.5, 0.8};
  words.toDescription = "drag to 75%";
  // The image is supplied on purpose, so the missing request shows that the words were enough and
  // not that there was nothing to send.
  words.compositeImage = screen;
  auto geometric = brain.resolveTarget(words);
  ASSERT_TRUE(geometric);
  EXPECT_EQ(geometric->resolutionMethod, DragTargetResolutionMethod::geometric);
  EXPECT_TRUE(sent.is_null());

  DragTargetObservation vague;
  vague.from = {0.2, 0.5};
  // Holds neither a percentage nor a direction word, so geometry gives no point and the tiles are
  // asked about.
  vague.toDescription = "drag it a bit";
  vague.compositeImage = screen;
  // The ids are given out of order to show that the request lists them sorted, as [3,7].
  vague.tiles = tiles({{7, {0.6, 0.4, 0.2, 0.1}}, {3, {0.1, 0.1, 0.1, 0.1}}});
  auto tile = brain.resolveTarget(vague);
  ASSERT_TRUE(tile);
  // The target is the centre of tile 7: 0.6 + 0.2 / 2 = 0.7 across and 0.4 + 0.1 / 2 = 0.45 down.
  EXPECT_NEAR(tile->targetPoint.x, 0.7, 1e-12);
  EXPECT_NEAR(tile->targetPoint.y, 0.45, 1e-12);
  EXPECT_EQ(tile->resolutionMethod, DragTargetResolutionMethod::tileTarget);
  EXPECT_EQ(tile->reasoning, "AI resolved to tile 7: the slider's end");
  EXPECT_EQ(sent.at("mode"), "targetResolution");
  EXPECT_EQ(sent.at("availableTileIds"), json::parse("[3,7]"));
  EXPECT_EQ(sent.at("currentHandlePosition"), json::parse(R"({"x":0.2,"y":0.5})"));
  // The observation has no track, and the key is then left out of the request.
  EXPECT_FALSE(sent.contains("trackBounds"));

  // Only the first id counts, even when a later one would match; an empty answer places nothing.
  EXPECT_FALSE(brain.resolveTarget(vague));
  EXPECT_FALSE(brain.resolveTarget(vague));
  // Without a composite image nothing is asked.
  vague.compositeImage = nullptr;
  EXPECT_FALSE(brain.resolveTarget(vague));
  EXPECT_EQ(next, 3u);
}

}  // namespace
}  // namespace quarnel::automation
