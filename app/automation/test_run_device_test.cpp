// Whole tests on the stand-in Android device: rendered screens read by real Tesseract, taps and
// text read back from the device's log, the loopback backend counting AI requests, pauses on
// the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/automation/test_execution.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using model::RunningStatus;
using model::ToolboxItemPtr;

constexpr int kWidth = 540, kHeight = 1200;

// The login screen with its email box as a text field; "Log in" leads to the home screen when
// asked.
json loginScenario(bool logInLeadsHome) {
  auto login = testing::android::scenarioScreen(testing::vision::loginScreen(0.5));
  login["elements"][1]["field"] = true;
  if (logInLeadsHome) login["elements"][5]["tap"] = {{"goTo", "home"}};
  testing::Screen home{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  home.elements.push_back({.text = "Your orders", .frame = {40, 120, 460, 70}, .fontSize = 36});
  return {{"login", login}, {"home", testing::android::scenarioScreen(home)}};
}

ToolboxItemPtr tap(const std::string& target) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(target);
  interaction->setTitle("Tap");
  interaction->setTapCount(1);
  interaction->setMemoryEnabled(true);
  return model::ToolboxItem::make("TAP", interaction);
}
ToolboxItemPtr typing(const std::string& text) {
  auto input = std::make_shared<model::InputInteraction>();
  input->setPrompt(text);
  return model::ToolboxItem::make("INPUT", input);
}

struct DeviceRuns : ::testing::Test, rig::DeviceWorld {
  std::unique_ptr<TestExecution> execution;

  void startOn(json scenario) {
    start(std::move(scenario), "login", kWidth, kHeight);
    execution = std::make_unique<TestExecution>(*engine, TestExecution::Dependencies{});
  }
  bool runTest(const TestExecution::TestPtr& test) {
    return onEngine([&] { return execution->runTest(test, nullptr, {}); });
  }
  std::vector<std::string> deviceLog() const { return android.inputLog(serial); }
};

TEST_F(DeviceRuns, ALoginTestTapsAndTypesOnTheDevice) {
  startOn(loginScenario(false));
  auto test = model::Test::make(base::Uuid::random(), "Login", {tap("Email"), typing("ada"), tap("Log in")}, 0);
  ASSERT_TRUE(runTest(test));
  EXPECT_EQ(deviceLog(), (std::vector<std::string>{"tap", "text ada", "tap"}));
  for (const auto& step : test->toolboxItems()) EXPECT_EQ(step->runningStatus(), RunningStatus::success);
  EXPECT_EQ(android.deviceState(serial)["fields"]["e1"], "ada");
}

TEST_F(DeviceRuns, ASecondRunReplaysEveryTapFromMemoryWithoutAnalysisOrAI) {
  startOn(loginScenario(false));
  auto test = model::Test::make(base::Uuid::random(), "Taps", {tap("Email"), tap("Password"), tap("Log in")}, 0);
  ASSERT_TRUE(runTest(test));
  const auto firstTaps = taps();
  ASSERT_EQ(firstTaps.size(), 3u);
  const auto firstAI = aiCalls();

  android.clearLog(serial);
  ASSERT_TRUE(runTest(test));
  EXPECT_EQ(taps(), firstTaps);
  EXPECT_EQ(aiCalls(), firstAI);  // not one request more
  EXPECT_FALSE(engine->lastVisionMap());  // no tile grid was built: no text recognition ran
  EXPECT_EQ(engine->currentAction().value_or("").rfind("Memory hit: 'Log in'", 0), 0u);
}

TEST_F(DeviceRuns, AMemoryThatNoLongerFitsTheScreenIsDeletedAndTheStepLooksAfresh) {
  startOn(loginScenario(true));
  auto test = model::Test::make(base::Uuid::random(), "Log in", {tap("Log in")}, 0);
  ASSERT_TRUE(runTest(test));
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  const auto file = engine->visualBrain().actionFileURL(key, VisualBrainService::aspectBucket(kWidth, kHeight));
  ASSERT_TRUE(file);
  ASSERT_TRUE(fs::exists(*file));

  // The tap led to the home screen, where the remembered button is not.
  android.clearLog(serial);
  runTest(test);
  EXPECT_FALSE(fs::exists(*file));
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(test->toolboxItems()[0]->runningStatus(), RunningStatus::failed);
}

ToolboxItemPtr condition(const std::string& lhs, const std::string& rhs, model::ToolboxItems branches) {
  auto interaction = std::make_shared<model::LogicalConditionInteraction>();
  interaction->setLhs(lhs);
  interaction->setRhs(rhs);
  interaction->setOp(model::LogicalOperator::equals);
  interaction->setTitle("If");
  return model::ToolboxItem::make("CONDITION", interaction, std::move(branches));
}

struct PlanCase {
  const char* plan;
  const char* tapped;  // the branch's target
  int top, bottom;     // its pixel rows on the 540 x 1200 screen
};
class PlanBranches : public DeviceRuns, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanBranches, RunOnlyTheBranchThePlanChooses) {
  const auto& c = GetParam();
  startOn(loginScenario(false));
  auto forgot = tap("Forgot password?");
  forgot->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
  auto login = model::Test::make(base::Uuid::random(), "Login",
                                 {tap("Email"), typing("ada"), condition("$plan", "pro", {tap("Log in"), forgot})}, 0);
  auto withPlan = login->applyingParameters({{"plan", c.plan}});
  ASSERT_TRUE(runTest(withPlan));
  EXPECT_EQ(deviceLog(), (std::vector<std::string>{"tap", "text ada", "tap"}));
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 2u);
  EXPECT_GE(tapped[1].second, c.top) << c.tapped;
  EXPECT_LE(tapped[1].second, c.bottom) << c.tapped;
  EXPECT_EQ(engine->currentStepIndex(), 3);  // the branch step follows the condition at 2
  const auto& branches = withPlan->toolboxItems()[2]->children();
  EXPECT_EQ(branches[std::string(c.plan) == "pro" ? 1 : 0]->runningStatus(), RunningStatus::notRunning);
  // The stored test keeps its parameter.
  EXPECT_EQ(static_cast<const model::LogicalConditionInteraction&>(*login->toolboxItems()[2]->interaction()).lhs(),
            "$plan");
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanBranches,
                         ::testing::Values(PlanCase{"pro", "Log in", 530, 610}, PlanCase{"free", "Forgot password?", 650, 700}),
                         [](const auto& info) { return std::string(info.param.plan); });

}  // namespace
}  // namespace quarnel::automation
