#include "app/automation/scroll/scroll_brain.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/automation/testing/scroll_engine_world.hpp"
#include "app/inference/prompt_records.hpp"

namespace quarnel::automation::scroll {
namespace {

using core::ScrollDirection;
using core::ScrollSpeed;
using quarnel::testing::InferenceBackend;
using std::chrono::seconds;

inference::DirectionGuidanceResponse guidance(const std::string& json) {
  return inference::DirectionGuidanceResponse::fromJson(nlohmann::json::parse(json));
}

std::vector<ScrollSpeed> speedsOf(const std::optional<ScrollBrainDecision>& decision) {
  std::vector<ScrollSpeed> speeds;
  for (const auto& gesture : decision->scrollPlan) {
    EXPECT_EQ(gesture.distanceFraction, ScrollPlanGesture::distanceFor(gesture.speed));
    speeds.push_back(gesture.speed);
  }
  return speeds;
}

TEST(ScrollBrainDecision, AnswersThatGiveNoUsableDecision) {
  EXPECT_EQ(AIAdaptiveScrollBrain::decisionFrom(guidance(R"({"direction":"down","scrollPlan":["medium","auto"]})")),
            std::nullopt);
  EXPECT_EQ(AIAdaptiveScrollBrain::decisionFrom(guidance(R"({"direction":"auto","scrollPlan":["fast"]})")),
            std::nullopt);
  EXPECT_EQ(AIAdaptiveScrollBrain::decisionFrom(guidance(R"({"direction":"down"})")), std::nullopt);
  auto giveUp = AIAdaptiveScrollBrain::decisionFrom(guidance(R"({"direction":"","giveUp":true,"reasoning":"end"})"));
  ASSERT_TRUE(giveUp);
  EXPECT_TRUE(giveUp->giveUp);
  EXPECT_TRUE(giveUp->scrollPlan.empty());
  EXPECT_EQ(giveUp->reasoning, "end");
}

TEST(ScrollBrainDecision, DirectionAndSpeedTextsAreNormalised) {
  auto decision = AIAdaptiveScrollBrain::decisionFrom(
      guidance(R"({"direction":"  Down\n","scrollPlan":["ULTRA FAST","Ultra_Fast","very-slow","medium","slow"]})"));
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->direction, ScrollDirection::down);
  // The second ultra-fast counts as fast.
  EXPECT_EQ(speedsOf(decision),
            (std::vector<ScrollSpeed>{ScrollSpeed::ultraFast, ScrollSpeed::fast, ScrollSpeed::ultraSlow, ScrollSpeed::slow}));
}

TEST(ScrollBrainDecision, BudgetsDependOnTheRowsToGoAndCapThePlan) {
  using S = ScrollSpeed;
  EXPECT_EQ(AIAdaptiveScrollBrain::applySpeedBudget(
                {ScrollPlanGesture::of(S::ultraFast), ScrollPlanGesture::of(S::ultraFast), ScrollPlanGesture::of(S::fast),
                 ScrollPlanGesture::of(S::fast), ScrollPlanGesture::of(S::normal)},
                2, 4),
            (std::vector<ScrollPlanGesture>{ScrollPlanGesture::of(S::ultraFast), ScrollPlanGesture::of(S::fast),
                                             ScrollPlanGesture::of(S::normal), ScrollPlanGesture::of(S::normal),
                                             ScrollPlanGesture::of(S::normal)}));
  const std::string fourFast = R"("scrollPlan":["fast","fast","fast","fast"])";
  struct Case {
    const char* rows;
    std::vector<S> expected;
  };
  const Case cases[] = {
      {"", {S::fast, S::fast, S::normal, S::normal}},
      {R"(,"rowsToTarget":99.9)", {S::fast, S::fast, S::normal, S::normal}},
      {R"(,"rowsToTarget":100)", {S::fast, S::fast, S::fast, S::normal}},
      {R"(,"rowsToTarget":1e308)", {S::fast, S::fast, S::fast, S::normal}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    auto decision =
        AIAdaptiveScrollBrain::decisionFrom(guidance(std::string(R"({"direction":"up",)") + fourFast + c.rows + "}"));
    ASSERT_TRUE(decision);
    EXPECT_EQ(speedsOf(decision), c.expected);
  }
  auto ten = AIAdaptiveScrollBrain::decisionFrom(guidance(
      R"({"direction":"up","scrollPlan":["slow","slow","slow","slow","slow","slow","slow","slow","slow","slow"]})"));
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->scrollPlan.size(), 8u);
}

TEST(ScrollBrainDecision, PlanSpeedNamesTakeTheFirstGestures) {
  const std::vector<ScrollPlanGesture> plan{ScrollPlanGesture::of(ScrollSpeed::fast), ScrollPlanGesture::of(ScrollSpeed::slow),
                                            ScrollPlanGesture::of(ScrollSpeed::normal)};
  EXPECT_EQ(planSpeedNames(plan, 2), (std::vector<std::string>{"fast", "slow"}));
  EXPECT_EQ(planSpeedNames(plan, 5), (std::vector<std::string>{"fast", "slow", "normal"}));
  EXPECT_TRUE(planSpeedNames(plan, 0).empty());
  EXPECT_EQ(ScrollPlanGesture::summaries(plan)[0], "fast/0.60");
}

TEST(ScrollBrainParameters, SendOnlyWhatIsThere) {
  ScrollBrainObservation o;
  o.iterationIndex = 4;
  o.listDescription = "settings list";
  o.until = "Privacy is visible";
  o.regionOfInterest = core::RegionOfInterest::content;
  for (int i = 0; i < 46; ++i) o.visibleOcrSnippets.push_back({i == 0 ? "   " : "row " + std::to_string(i), {0.1, 0.2, 0.3, 0.04}});
  o.previousState = "  \n";
  o.previousDirection = " ";
  o.inventoryTargetCount = 3;
  o.listBounds = base::NormalizedRect{0, 0.1, 0.555, 0.8};
  auto params = AIAdaptiveScrollBrain::parameters(o, "key-1");
  EXPECT_EQ(params["ocrSnippets"].size(), 40u);
  EXPECT_EQ(params["ocrSnippets"][0], nlohmann::json::parse(R"({"text":"row 1","x":0.1,"y":0.2,"width":0.3,"height":0.04})"));
  EXPECT_EQ(params["ocrSnippets"][39]["text"], "row 40");
  EXPECT_TRUE(params["isInventoryBasedScroll"].get<bool>());
  EXPECT_FALSE(params.contains("inventoryItemCount"));
  EXPECT_FALSE(params.contains("previousState"));
  EXPECT_EQ(params["previousDirection"], " ");
  EXPECT_FALSE(params.contains("consecutiveNoMovementCount"));
  EXPECT_FALSE(params.contains("checkedScreenRevisits"));
  EXPECT_FALSE(params.contains("exploredEdges"));
  EXPECT_EQ(params["listScreenWidthPercent"], 55.0);
  EXPECT_TRUE(params["listScreenWidthPercent"].is_number_float());
  EXPECT_EQ(params["regionOfInterest"], "content");
  EXPECT_EQ(params["imageS3Key"], "key-1");
  EXPECT_EQ(params.size(), 11u);
}

class ScrollBrainRequest : public ::testing::Test {
 protected:
  ScrollBrainObservation observation() {
    ScrollBrainObservation o;
    o.iterationIndex = 2;
    o.listDescription = "settings list";
    o.until = "Privacy is visible";
    o.croppedListImage = std::make_shared<const vision::Image>(inference::test::InferenceFixture::screenshot());
    return o;
  }
  std::optional<ScrollBrainDecision> decide() {
    AIAdaptiveScrollBrain brain(*world.engine);
    return world.onEngine([&] { return brain.decide(observation(), {}); });
  }
  testing::ScrollEngineWorld world;
};

TEST_F(ScrollBrainRequest, RetriesATransientFailureAndSummarisesTheAnswer) {
  int calls = 0;
  world.respond("scrollBrain", [&](const auto&) {
    if (calls++ == 0) return InferenceBackend::reply(503, "busy");
    return InferenceBackend::answer(R"({"direction":"Down","scrollPlan":["fast","normal"],"reasoning":"below"})");
  });
  auto decision = decide();
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->direction, ScrollDirection::down);
  EXPECT_EQ(world.clock.pauses(), (std::vector<base::Clock::Duration>{seconds(1)}));
  auto sent = world.prompts("scrollBrain");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].params["listDescription"], "settings list");
  EXPECT_EQ(sent[1].params["iterationIndex"], 2);
  EXPECT_TRUE(sent[1].image.has_value());
  EXPECT_EQ(world.analysis(),
            "[AI] scrollBrain iter 2\nDirectionGuidance: direction=Down, scrollPlan=[fast,normal], reasoning=below");
}

TEST_F(ScrollBrainRequest, ThreeTransientFailuresGiveNoDecision) {
  world.respond("scrollBrain", [](const auto&) { return InferenceBackend::reply(503, "busy"); });
  EXPECT_FALSE(decide());
  EXPECT_EQ(world.prompts("scrollBrain").size(), 3u);
  EXPECT_EQ(world.clock.pauses(), (std::vector<base::Clock::Duration>{seconds(1), seconds(2)}));
  EXPECT_EQ(world.analysis().rfind("Error: ", 0), 0u);
}

TEST_F(ScrollBrainRequest, AGiveUpRecordsTheUserFacingReason) {
  world.respond("scrollBrain", [](const auto&) {
    return InferenceBackend::answer(
        R"({"direction":"","giveUp":true,"reasoning":"internal","userFacingReason":"  The list has no Privacy row \n"})");
  });
  auto decision = decide();
  ASSERT_TRUE(decision);
  EXPECT_TRUE(decision->giveUp);
  world.main->runDue();
  EXPECT_EQ(world.engine->statusObservable().value().pendingStepFailureReason, "The list has no Privacy row");
}

}  // namespace
}  // namespace quarnel::automation::scroll
