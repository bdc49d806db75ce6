/*
 * Exercises tests through their JSON form, parameter handling, overall status, run-state transfer,
 * copying and drag payloads. Small helpers build steps, and each check then sets just the fields
 * it concerns. Many expectations turn on whether step objects are shared or new: a copy shares
 * them, whereas reading or applying parameters creates others.
 */
#include "app/model/test.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::model {
namespace {

using nlohmann::json;

ToolboxItemPtr step(InteractionPtr interaction, ToolboxItems children = {}) {
  return ToolboxItem::make("STEP", std::move(interaction), std::move(children));
}

ToolboxItemPtr tapStep(const std::string& prompt = "Tap", const std::string& until = "") {
  auto tap = std::make_shared<TapInteraction>();
  tap->setPrompt(prompt);
  tap->setUntil(until);
  return step(tap);
}

// Changes the given item in place and hands it back so that calls can nest. The condition matters
// for a child step alone, since passed() does not look at it on top-level steps.
ToolboxItemPtr withStatus(ToolboxItemPtr item, RunningStatus status,
                          PreviousStepCondition condition = PreviousStepCondition::previousSucceeded) {
  item->setRunningStatus(status);
  item->setPreviousStepCondition(condition);
  return item;
}

TEST(TestRead, DefaultsEveryOptionalKey) {
  // The qualified name is needed: a TEST body is a member of a class derived from ::testing::Test,
  // so a plain `Test` would name that base. The empty step list is spelled json::array() because
  // {} would give null.
  auto test = model::Test::fromJson(json{{"id", "00000000-0000-4000-8000-000000000001"}, {"name", "Login"}, {"index", 4}, {"toolboxItems", json::array()}});
  EXPECT_EQ(test->testDescription(), "");
  EXPECT_TRUE(test->parameterValues().empty());
  EXPECT_EQ(test->runCount(), 1);
  EXPECT_EQ(test->selfHealingMode(), SelfHealingMode::off);
  EXPECT_FALSE(test->autoScaffold());
  EXPECT_EQ(test->index(), 4);
}

TEST(TestRead, FailsOnMissingKeysAndUnknownModes) {
  json good{{"id", "00000000-0000-4000-8000-000000000001"}, {"name", "Login"}, {"index", 0}, {"toolboxItems", json::array()}};
  for (const char* key : {"id", "name", "index", "toolboxItems"}) {
    SCOPED_TRACE(key);
    // Removes one key at a time from a fresh copy, so each failure is down to that key alone.
    json without = good;
    without.erase(key);
    EXPECT_THROW(model::Test::fromJson(without), core::DecodingError);
  }
  json badMode = good;
  badMode["selfHealingMode"] = "sometimes";
  EXPECT_THROW(model::Test::fromJson(badMode), core::DecodingError);
  json badStep = good;
  // An empty object is no valid step, and a single bad step has to reject the whole test.
  badStep["toolboxItems"] = json::array({json::object()});
  EXPECT_THROW(model::Test::fromJson(badStep), core::DecodingError);
}

TEST(TestWrite, RoundTripsItsStoredFields) {
  // Every optional stored field gets a value other than its default, so one lost in writing or
  // reading would show up as a difference.
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {tapStep("Tap $item")}, 3);
  test->setTestDescription("Buys one thing");
  test->setParameterValues({{"item", "Milk"}});
  test->setRunCount(2);
  test->setSelfHealingMode(SelfHealingMode::fullTest);
  test->setAutoScaffold(true);
  json written = test->toJson();
  EXPECT_EQ(written["schemaVersion"], 3);
  // Compares the JSON and not the tests, because the read test holds new step objects and
  // operator== would call the two unequal.
  EXPECT_EQ(model::Test::fromJson(written)->toJson(), written);
}

TEST(TestParameters, ScansTheNameAndStepTextsButNotTitlesOrTheDescription) {
  auto tap = tapStep("Tap $item", "$count items shown");
  tap->setTitle("$title");
  auto condition = std::make_shared<LogicalConditionInteraction>();
  condition->setLhs("$answer");
  auto input = std::make_shared<InputInteraction>();
  input->setPrompt("$text");
  // The input step sits below the condition, so finding "$text" proves that children are scanned
  // too.
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {tap, step(condition, {step(input)})}, 0);
  test->setTestDescription("$description");
  // The names come back sorted: the texts mention item, count, answer and text in that order.
  // Neither "title" nor "description" may appear.
  EXPECT_EQ(test->parameterNames(), (std::vector<std::string>{"answer", "count", "item", "text"}));
  EXPECT_EQ(model::Test::parameterNames("$a $b"), (std::vector<std::string>{"a", "b"}));
}

TEST(TestParameters, AppliesValuesToACopyWithNewSteps) {
  auto test = model::Test::make(base::Uuid::random(), "Buy $item", {tapStep("Tap $item", "$item shows")}, 5);
  test->setParameterValues({{"item", "Milk"}});
  test->setTestDescription("about $item");
  // Compares pointers: with no values the very same object must come back.
  EXPECT_EQ(test->applyingParameters({}), test);

  auto applied = test->applyingParameters({{"item", "Milk"}});
  EXPECT_NE(applied, test);
  EXPECT_EQ(applied->id(), test->id());
  EXPECT_EQ(applied->index(), 5);
  EXPECT_EQ(applied->name(), "Buy Milk");
  EXPECT_EQ(applied->testDescription(), "about $item");
  // The stored value for item is not carried over, although the description still contains its
  // reference.
  EXPECT_TRUE(applied->parameterValues().empty());
  EXPECT_NE(applied->toolboxItems()[0]->id(), test->toolboxItems()[0]->id());
  auto tap = std::static_pointer_cast<TapInteraction>(applied->toolboxItems()[0]->interaction());
  EXPECT_EQ(tap->prompt(), "Tap Milk");
  EXPECT_EQ(tap->until(), "Milk shows");
  // The replacement must not write through to the original's step, which would happen if the two
  // tests shared it.
  EXPECT_EQ(test->toolboxItems()[0]->interaction()->prompt(), "Tap $item");
}

TEST(TestOverallStatus, FollowsTheStepsThatApply) {
  struct Case {
    const char* what;
    // A factory rather than a ready list, so the steps are built when the case runs.
    std::function<ToolboxItems()> steps;
    bool hardFailure;
    RunningStatus want;
  };
  // Builds one condition step with a single tap child; `condition` says after which outcome of the
  // parent that child applies.
  auto branch = [](RunningStatus parent, RunningStatus child, PreviousStepCondition condition) {
    return ToolboxItems{withStatus(step(std::make_shared<LogicalConditionInteraction>(), {withStatus(tapStep(), child, condition)}), parent)};
  };
  using S = RunningStatus;
  using P = PreviousStepCondition;
  // The pairs around a condition differ in one value each: a failing child fails the test when its
  // branch matches the parent's outcome and is ignored otherwise. The last case also sets the hard
  // failure, to show that a running step still wins, and the warning case shows that a warning
  // counts as success.
  for (const auto& [what, steps, hardFailure, want] : std::vector<Case>{
           {"no steps", [] { return ToolboxItems{}; }, false, S::notRunning},
           {"nothing ran", [] { return ToolboxItems{tapStep(), tapStep()}; }, false, S::notRunning},
           {"only step failed", [] { return ToolboxItems{withStatus(tapStep(), S::failed)}; }, false, S::failed},
           {"warning", [] { return ToolboxItems{withStatus(tapStep(), S::warning)}; }, false, S::success},
           {"hard failure", [] { return ToolboxItems{withStatus(tapStep(), S::success)}; }, true, S::failed},
           {"failed condition, passing failure branch", [&] { return branch(S::failed, S::success, P::previousFailed); }, false, S::success},
           {"failed condition, failing failure branch", [&] { return branch(S::failed, S::failed, P::previousFailed); }, false, S::failed},
           {"passed condition, failing success branch", [&] { return branch(S::success, S::failed, P::previousSucceeded); }, false, S::failed},
           {"passed condition, failing other branch", [&] { return branch(S::success, S::failed, P::previousFailed); }, false, S::success},
           {"running child", [&] { return branch(S::success, S::running, P::previousSucceeded); }, true, S::running},
       }) {
    SCOPED_TRACE(what);
    auto test = model::Test::make(base::Uuid::random(), "T", steps(), 0);
    test->setEndedWithHardFailure(hardFailure);
    EXPECT_EQ(test->passed(), want);
  }
}

TEST(TestRunState, CopiesStatusesPairwiseAndTheRunTimes) {
  // The source has one step more than the target, so the copy has to stop at the shorter list.
  auto source = model::Test::make(base::Uuid::random(), "T", {tapStep(), tapStep(), tapStep()}, 0);
  auto target = model::Test::make(base::Uuid::random(), "T", {tapStep(), tapStep()}, 0);
  source->toolboxItems()[0]->setRunningStatus(RunningStatus::failed);
  source->toolboxItems()[0]->setLastFailureReason("Log in not found");
  source->toolboxItems()[1]->setRunningStatus(RunningStatus::success);
  auto start = std::chrono::system_clock::now();
  source->setStartTime(start);
  // With a start but no end the duration is 0; once the end is set 2500 ms later it becomes 2.5
  // seconds.
  EXPECT_EQ(source->duration(), 0);
  source->setEndTime(start + std::chrono::milliseconds(2500));
  source->endedWithInfrastructureFailure = true;
  target->copyRunState(*source);
  EXPECT_EQ(target->toolboxItems()[0]->runningStatus(), RunningStatus::failed);
  EXPECT_EQ(target->toolboxItems()[1]->runningStatus(), RunningStatus::success);
  // The reason was never set on the target, so it can only have come across with the statuses.
  EXPECT_EQ(target->firstFailureReason(), "Log in not found");
  EXPECT_DOUBLE_EQ(target->duration(), 2.5);
  EXPECT_TRUE(target->endedWithInfrastructureFailure);
}

TEST(TestLaunch, FindsOpenCommandsAtAnyDepth) {
  auto open = std::make_shared<BuiltInInteraction>();
  open->setCommand(core::BuiltInCommand::openUrl);
  auto test = model::Test::make(base::Uuid::random(), "T", {tapStep()}, 0);
  EXPECT_FALSE(test->launchesApp());
  // The command lies one level below a condition, out of reach of a check on the top-level steps
  // alone.
  test->setToolboxItems({step(std::make_shared<LogicalConditionInteraction>(), {step(open)})});
  EXPECT_TRUE(test->launchesApp());
  // With no steps left, auto scaffold by itself must make the answer true.
  test->setToolboxItems({});
  test->setAutoScaffold(true);
  EXPECT_TRUE(test->launchesApp());
}

TEST(TestCopy, SharesTheStepObjects) {
  auto test = model::Test::make(base::Uuid::random(), "T", {tapStep()}, 1);
  test->setRunCount(4);
  auto copy = test->copy();
  // Holds because both tests point to the same step object. The run count takes no part in
  // equality and is therefore checked separately.
  EXPECT_TRUE(*copy == *test);
  EXPECT_EQ(copy->runCount(), 4);
  // The new step has the same texts as the old one, yet it is another object, and that is enough
  // to make the tests unequal.
  copy->setToolboxItems({tapStep()});
  EXPECT_FALSE(*copy == *test);
}

TEST(TestDrag, KeepsTheTestAndGetsANewId) {
  auto test = model::Test::make(base::Uuid::random(), "T", {}, 7);
  auto dragged = TestDragObject::forTest(*test);
  // Parsing the payload first keeps the check independent of key order and slash escaping. It also
  // proves that the payload has no key beyond these two.
  EXPECT_EQ(json::parse(dragged.payload()), (json{{"testId", test->id().string()}, {"testIndex", 7}}));
  auto dropped = TestDragObject::fromPayload(dragged.payload());
  EXPECT_EQ(dropped.testId, test->id());
  EXPECT_EQ(dropped.testIndex, 7);
  EXPECT_NE(dropped.id, dragged.id);
}

}  // namespace
}  // namespace quarnel::model
