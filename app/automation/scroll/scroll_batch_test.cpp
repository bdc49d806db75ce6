#include "app/automation/scroll/scroll_batch.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/testing/scroll_engine_world.hpp"
#include "app/platform/delay_configuration.hpp"

namespace quarnel::automation::scroll {
namespace {

using core::ScrollDirection;
using core::ScrollSpeed;

using rig::RecordingInjector;

ScrollBatch batchOf(base::NormalizedRect rect, ScrollDirection direction, std::vector<ScrollPlanGesture> plan,
                    bool isExplicit) {
  ScrollBatch batch;
  batch.gestureRect = rect;
  batch.direction = direction;
  batch.plan = std::move(plan);
  batch.isExplicit = isExplicit;
  return batch;
}

TEST(ScrollBatchLength, ShortGesturesAreStretchedToTheSpeedsMinimum) {
  EXPECT_NEAR(correctedSwipeFraction(0.02, ScrollSpeed::normal, 0.5), 0.275, 1e-12);
  EXPECT_DOUBLE_EQ(correctedSwipeFraction(0.02, ScrollSpeed::normal, 0.12), 1.0);
  EXPECT_DOUBLE_EQ(correctedSwipeFraction(0.25, ScrollSpeed::slow, 0.45), 0.25);  // exactly the minimum
  EXPECT_DOUBLE_EQ(correctedSwipeFraction(0.02, ScrollSpeed::normal, 0), 0.02);
  EXPECT_DOUBLE_EQ(correctedSwipeFraction(1.4, ScrollSpeed::fast, 0.5), 1.4);
}

class ScrollBatchRun : public ::testing::Test {
 protected:
  ScrollBatchRun() { world.engine->setEventInjector(injector); }
  BatchOutcome run(const ScrollBatch& batch) {
    return world.onEngine(
        [&] { return executeScrollBatch(*world.engine, world.engine->scroll(), batch, state, delays, token); });
  }
  std::vector<double> gesturePauses() {
    std::vector<double> out;
    for (auto pause : world.clock.pauses()) {
      double s = std::chrono::duration<double>(pause).count();
      if (std::abs(s - 0.25) > 1e-9) out.push_back(s);  // the settle wait's captures
    }
    return out;
  }

  testing::ScrollEngineWorld world;
  std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>();
  platform::DelayConfiguration delays;
  ScrollRunState state;
  base::CancellationToken token;
};

TEST_F(ScrollBatchRun, BrainPlanRunsEachGestureOnTheListAndChargesTheBudget) {
  state.remainingBudget = 10;
  ScrollBrainDecision decision{ScrollDirection::up, {}, std::nullopt, std::string("near the top"), std::string("7"), false};
  auto batch = batchOf({0.1, 0.2, 0.8, 0.6}, ScrollDirection::down,
                       {ScrollPlanGesture::of(ScrollSpeed::ultraFast), ScrollPlanGesture::of(ScrollSpeed::slow)}, false);
  batch.decision = &decision;
  batch.iterationListHash = 42u;
  EXPECT_EQ(run(batch), BatchOutcome::nextIteration);
  ASSERT_EQ(injector->scrolls.size(), 2u);
  EXPECT_EQ(injector->scrolls[0].direction, ScrollDirection::down);
  EXPECT_EQ(injector->scrolls[0].region, batch.gestureRect);
  EXPECT_DOUBLE_EQ(injector->scrolls[0].distance, 0.8);
  EXPECT_FALSE(injector->scrolls[0].ladder);
  const double pause = delays.scrollUntilPostScrollDelay;
  ASSERT_EQ(gesturePauses().size(), 2u);
  EXPECT_NEAR(gesturePauses()[0], pause + 0.5, 1e-9);
  EXPECT_NEAR(gesturePauses()[1], pause, 1e-9);
  EXPECT_EQ(state.remainingBudget, 8);
  EXPECT_EQ(state.previousPlan, (std::vector<std::string>{"ultraFast", "slow"}));
  EXPECT_EQ(state.previousDirection, ScrollDirection::up);  // as decided, not as swiped
  EXPECT_EQ(state.lastBatchDirectionName, "up");
  EXPECT_EQ(state.previousState, "near the top");
  EXPECT_EQ(state.previousListHash, 42u);
}

TEST_F(ScrollBatchRun, AHorizontalBatchMeasuresTheWidthAndAFixedOneLeavesTheBrainsFields) {
  state.remainingBudget = 3;
  state.previousPlan = std::vector<std::string>{"fast"};
  auto batch = batchOf({0.0, 0.3, 0.1, 0.5}, ScrollDirection::left, {ScrollPlanGesture{ScrollSpeed::normal, 0.2}}, true);
  EXPECT_EQ(run(batch), BatchOutcome::nextIteration);
  ASSERT_EQ(injector->scrolls.size(), 1u);
  EXPECT_DOUBLE_EQ(injector->scrolls[0].distance, 1.0);  // 0.2 x 0.08 < 0.11: stretched, capped
  EXPECT_TRUE(injector->scrolls[0].ladder);
  EXPECT_EQ(state.previousPlan, (std::vector<std::string>{"fast"}));
  EXPECT_EQ(state.remainingBudget, 2);
}

TEST_F(ScrollBatchRun, StopsBeforeAGestureWhenCancelledStoppedOrRejected) {
  const auto batch = batchOf({0, 0.2, 1, 0.6}, ScrollDirection::down,
                            {ScrollPlanGesture::of(ScrollSpeed::normal), ScrollPlanGesture::of(ScrollSpeed::normal),
                             ScrollPlanGesture::of(ScrollSpeed::normal)},
                            false);
  state.remainingBudget = 9;
  state.stopKeyHeld = [] { return true; };
  EXPECT_EQ(run(batch), BatchOutcome::stopped);
  EXPECT_TRUE(injector->scrolls.empty());

  state.stopKeyHeld = nullptr;
  state.memoryKey = "scrollList_v2_abc";
  // The validator's rejection lands while the first gesture runs.
  injector->afterScroll = [&] {
    world.engine->inbox().post([&] {
      world.engine->update(&ActiveRun::invalidatedScrollMemoryKeys, {"scrollList_v2_abc", "other"});
    });
  };
  EXPECT_EQ(run(batch), BatchOutcome::boundsRejected);
  EXPECT_EQ(injector->scrolls.size(), 1u);
  EXPECT_EQ(world.engine->activeRun().invalidatedScrollMemoryKeys, (std::set<std::string>{"other"}));
  EXPECT_EQ(world.analysis(),
            "Scroll memory validator rejected the recorded list bounds \u2014 aborting mid-batch to stop credit "
            "waste. Next run will re-detect.");

  injector->afterScroll = nullptr;
  token.cancel();
  EXPECT_EQ(run(batch), BatchOutcome::stopped);
  EXPECT_EQ(injector->scrolls.size(), 1u);
}

TEST_F(ScrollBatchRun, AFailingGestureEndsTheBatchUncharged) {
  state.remainingBudget = 5;
  injector->failing = true;
  const auto batch = batchOf({0, 0.2, 1, 0.6}, ScrollDirection::down, fixedModePlan(ScrollSpeed::fast), true);
  EXPECT_THROW(world.onEngine([&] {
    return executeScrollBatch(*world.engine, world.engine->scroll(), batch, state, delays, token);
  }),
               Error);
  EXPECT_EQ(state.remainingBudget, 5);
  EXPECT_TRUE(gesturePauses().empty());
}

}  // namespace
}  // namespace quarnel::automation::scroll
