// How the verdicts of background re-checks reach the engine: through the inbox, only for the run
// they were scheduled in, each carrying its own sequence number.
#include <gtest/gtest.h>

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::automation {
namespace {

using rig::EngineWorld;
using rig::RecordingValidation;
using Verdict = MemoryValidationVerdict;

// The tests play the validator's part. Each request leaves a pair in callbacks, in the order of
// asking: first is the started callback with the annotated image, second is the finished one with
// the verdict. Calling them by hand lets a test choose when verdicts come and in which order.
struct Scheduling : ::testing::Test {
  EngineWorld world;
  std::shared_ptr<RecordingValidation> validator = std::make_shared<RecordingValidation>();
  std::unique_ptr<AutomationCommandCenter> engine;
  ImagePtr screen = rig::sharedImage(inference::test::InferenceFixture::screenshot());

  // Runs before each test, and again by hand for each case of the run table, so that every case
  // starts with a new engine and with callbacks counted from 0.
  void SetUp() override {
    validator = std::make_shared<RecordingValidation>();
    auto deps = world.dependencies();
    deps.tapMemoryValidation = validator;
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
  }
  // The key doubles as the description, which is why the failure text expected further down quotes
  // "tap_b".
  void scheduleTap(const std::string& key) { engine->scheduleTapMemoryValidation(key, key, screen, {0.5, 0.5}); }
  // The validator's verdict on the n-th check asked for, as the engine takes it in.
  void finish(std::size_t n, Verdict verdict, const std::string& reason = "looked") {
    validator->callbacks.at(n).second(verdict, reason);
    // The callback only posts to the inbox. Until the drain the engine's state is as before, so an
    // expectation placed ahead of it would see nothing of the verdict.
    engine->inbox().drain();
  }
};

TEST_F(Scheduling, EachTapCheckKeepsItsSequenceAndALateConfirmationNeverLowersTheMark) {
  // Without a run id the verdicts would be dropped and the mark would stay at 0.
  engine->update(&ActiveRun::currentTestRunId, base::Uuid::random());
  scheduleTap("tap_a");
  scheduleTap("tap_b");
  EXPECT_EQ(engine->activeRun().tapValidationSequence, 2);
  EXPECT_EQ(engine->tapDebug().lastTapValidationActionKey, "tap_b");

  finish(1, Verdict::valid);
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 2);
  // tap_b, with sequence 2, was confirmed first and raised the mark to 2. This one carries
  // sequence 1, and since 2 < 1 is false the mark stays.
  finish(0, Verdict::valid);
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 2);
  EXPECT_TRUE(bookkeepingOf(*engine).pendingTapInvalidations.empty());
}

TEST_F(Scheduling, ARejectionAddsOnePendingInvalidationThatFailsTheStepOfItsScheduling) {
  engine->update(&ActiveRun::currentTestRunId, base::Uuid::random());
  auto step = model::ToolboxItem::make("Tap Log in", std::make_shared<model::TapInteraction>());
  // Scheduling takes a weak reference to this step. The reset below therefore does not lose it, as
  // long as the local step keeps the item alive.
  bookkeepingOf(*engine).currentExecutingStepItem = step;
  scheduleTap("tap_a");
  scheduleTap("tap_b");
  bookkeepingOf(*engine).currentExecutingStepItem.reset();  // the step is over when the verdict comes

  finish(1, Verdict::invalid, "the button moved");
  // A skipped check adds no invalidation, so the list holds tap_b's entry alone.
  finish(0, Verdict::skipped, "queue full");
  ASSERT_EQ(bookkeepingOf(*engine).pendingTapInvalidations.size(), 1u);
  EXPECT_EQ(bookkeepingOf(*engine).pendingTapInvalidations[0].key, "tap_b");
  EXPECT_EQ(bookkeepingOf(*engine).pendingTapInvalidations[0].sequence, 2);
  // A rejection does not raise the mark either: only a valid verdict does.
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 0);

  step->setRunningStatus(model::RunningStatus::success);
  // The verdict itself leaves the step's status alone. The change to failed comes only when
  // confirmFailure is called, here on a step that had already passed.
  bookkeepingOf(*engine).pendingTapInvalidations[0].confirmFailure();
  EXPECT_EQ(step->runningStatus(), model::RunningStatus::failed);
  EXPECT_EQ(step->lastFailureReason(), "The re-check of this step's tap found that it had not hit \"tap_b\": the button moved");

  // A step still running when the rejection is acted on is left alone.
  auto running = model::ToolboxItem::make("Tap Next", std::make_shared<model::TapInteraction>());
  running->setRunningStatus(model::RunningStatus::running);
  bookkeepingOf(*engine).currentExecutingStepItem = running;
  scheduleTap("tap_c");
  finish(2, Verdict::invalid);
  // tap_b's entry is still in front, so the one for tap_c, the third check, is at the back.
  bookkeepingOf(*engine).pendingTapInvalidations.back().confirmFailure();
  EXPECT_EQ(running->runningStatus(), model::RunningStatus::running);
  EXPECT_FALSE(running->lastFailureReason());
}

TEST_F(Scheduling, VerdictsCountOnlyInTheRunTheyWereScheduledIn) {
  // Only the second case counts: scheduled in a run and taken in that same run. In the last one a
  // run begins after scheduling, but the check carries no run id, so it is dropped as well.
  struct Case {
    bool scheduledInRun;
    bool takenInAnotherRun;
    bool counts;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
  for (const auto& c : cases) {
    SetUp();
    engine->update(&ActiveRun::currentTestRunId,
                   c.scheduledInRun ? std::optional(base::Uuid::random()) : std::nullopt);
    scheduleTap("tap_a");
    scheduleTap("tap_b");
    if (c.takenInAnotherRun) engine->update(&ActiveRun::currentTestRunId, base::Uuid::random());
    // Sequence 1 is confirmed and sequence 2 rejected, so a case that counts ends with the mark at
    // 1 and one pending invalidation, and any other with 0 and none.
    finish(0, Verdict::valid);
    finish(1, Verdict::invalid);
    EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, c.counts ? 1 : 0)
        << c.scheduledInRun << c.takenInAnotherRun;
    EXPECT_EQ(bookkeepingOf(*engine).pendingTapInvalidations.size(), c.counts ? 1u : 0u)
        << c.scheduledInRun << c.takenInAnotherRun;
  }
}

TEST_F(Scheduling, ATapCheckStartsFromAClearedDebugStateAndAVerdictAfterTheEngineIsGoneIsDropped) {
  engine->update(&ActiveRun::currentTestRunId, base::Uuid::random());
  // Leftovers of an earlier check, planted so that the clearing by scheduleTapMemoryValidation can
  // be seen.
  engine->update(&TapDebug::lastTapValidationStatus, MemoryValidationDebugStatus::invalid);
  engine->update(&TapDebug::lastTapValidationReason, "old");
  engine->update(&TapDebug::lastTapValidationImage, screen);
  scheduleTap("tap_a");
  EXPECT_EQ(engine->tapDebug().lastTapValidationStatus, MemoryValidationDebugStatus::none);
  EXPECT_FALSE(engine->tapDebug().lastTapValidationImage);
  EXPECT_FALSE(engine->tapDebug().lastTapValidationReason);

  engine.reset();
  // Both callbacks still exist after the engine does not. They reach it through its lifetime
  // watch, so they must return without touching it.
  validator->callbacks.at(0).first(screen);
  validator->callbacks.at(0).second(Verdict::invalid, "late");  // nothing left to reach
}

TEST_F(Scheduling, ScrollListVerdictsUpdateTheDebugStateOfTheirKeyAndCollectRejections) {
  engine->scroll().scheduleScrollListMemoryValidation("list_a", "the list", screen, {0, 0.2, 1, 0.6});
  ASSERT_EQ(validator->scrollKeys, std::vector<std::string>{"list_a"});
  validator->callbacks.at(0).first(screen);
  engine->inbox().drain();
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::pending);
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationImage, screen);

  // A second request for a key in flight changes nothing.
  engine->scroll().scheduleScrollListMemoryValidation("list_a", "the list", screen, {0, 0.2, 1, 0.6});
  EXPECT_EQ(validator->scrollKeys.size(), 1u);
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::pending);

  // A new key takes over the debug state, which starts again from none although list_a's check is
  // still out.
  engine->scroll().scheduleScrollListMemoryValidation("list_b", "another list", screen, {0, 0, 1, 1});
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::none);
  finish(0, Verdict::invalid, "no list there");  // list_a is no longer the one shown
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::none);
  // The rejection is collected even though the debug state has moved on to list_b. This test sets
  // no run id, unlike the tap tests above.
  EXPECT_EQ(engine->activeRun().invalidatedScrollMemoryKeys, std::set<std::string>{"list_a"});

  finish(1, Verdict::valid, "still there");
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::valid);
  EXPECT_EQ(engine->scrollDebug().lastScrollListMemoryValidationReason, "still there");
  // A confirmation of list_b does not take list_a out of the set.
  EXPECT_EQ(engine->activeRun().invalidatedScrollMemoryKeys, std::set<std::string>{"list_a"});
}

}  // namespace
}  // namespace quarnel::automation
