// Whole tests on the stand-in Android device: rendered screens read by real Tesseract, taps and
// text read back from the device's log, the loopback backend counting AI requests, pauses on
// the manual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/automation/run/step_runners.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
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

using rig::kHeight;
using rig::kWidth;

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


struct DeviceRuns : ::testing::Test, rig::DeviceWorld {
  std::unique_ptr<TestExecution> execution;

  void startOn(json scenario) {
    start(std::move(scenario), "login", kWidth, kHeight);
    execution = std::make_unique<TestExecution>(*engine, TestExecution::Dependencies{.authoring = rig::noAuthoring()});
  }
  bool runTest(const TestExecution::TestPtr& test) {
    return onEngine([&] { return execution->runTest(test, nullptr, {}); });
  }
  std::vector<std::string> deviceLog() const { return android.inputLog(serial); }
};

TEST_F(DeviceRuns, ALoginTestTapsAndTypesOnTheDevice) {
  startOn(loginScenario(false));
  auto test = model::Test::make(base::Uuid::random(), "Login", {rig::tapStep("Email"), rig::typingStep("ada"), rig::tapStep("Log in")}, 0);
  ASSERT_TRUE(runTest(test));
  EXPECT_EQ(deviceLog(), (std::vector<std::string>{"tap", "text ada", "tap"}));
  for (const auto& step : test->toolboxItems()) EXPECT_EQ(step->runningStatus(), RunningStatus::success);
  EXPECT_EQ(android.deviceState(serial)["fields"]["e1"], "ada");
}

TEST_F(DeviceRuns, ASecondRunReplaysEveryTapFromMemoryWithoutAnalysisOrAI) {
  startOn(loginScenario(false));
  auto test = model::Test::make(base::Uuid::random(), "Taps", {rig::tapStep("Email"), rig::tapStep("Password"), rig::tapStep("Log in")}, 0);
  ASSERT_TRUE(runTest(test));
  const auto firstTaps = taps();
  ASSERT_EQ(firstTaps.size(), 3u);
  const auto firstAI = aiCalls();

  android.clearLog(serial);
  ASSERT_TRUE(runTest(test));
  EXPECT_EQ(taps(), firstTaps);
  EXPECT_EQ(aiCalls(), firstAI);  // not one request more
  EXPECT_FALSE(engine->analysis().lastVisionMap);  // no tile grid was built: no text recognition ran
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Memory hit: 'Log in'", 0), 0u);

  // A replayed tap leaves no element of an earlier analysis behind for the screen's views.
  vision::Contour earlier;
  earlier.boundingBox = {0.1, 0.1, 0.2, 0.05};
  engine->visionService().detectContoursObservations.set({earlier});
  auto& tap = static_cast<model::TapInteraction&>(*test->toolboxItems()[2]->interaction());
  ASSERT_TRUE(onEngine([&] { return executeTapStep(*engine, tap, {}); }));
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Memory hit: 'Log in'", 0), 0u);
  EXPECT_TRUE(engine->visionService().detectContoursObservations.value().empty());
}

TEST_F(DeviceRuns, AMemoryThatNoLongerFitsTheScreenIsDeletedAndTheStepLooksAfresh) {
  startOn(loginScenario(true));
  auto test = model::Test::make(base::Uuid::random(), "Log in", {rig::tapStep("Log in")}, 0);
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

// A capture session that records step frames: at each frame it notes how many screencaps the
// device has served so far, and it looks at the video's source the way the recording loop
// does, between frames.
class CountingFrames final : public CaptureHooks {
 public:
  // `serial` is read at each frame: the device is booted after the hooks are made.
  CountingFrames(const quarnel::testing::AndroidStandIn& android, const std::string& serial)
      : android_(android), serial_(serial) {}
  bool recordsFrames = true;
  struct Frame {
    std::int64_t step;
    bool before;
    std::size_t screencapsSoFar;
    bool hasImage;
  };
  std::vector<Frame> frames;
  std::size_t videoScreencaps = 0;  // screencaps a look at the video source cost
  bool videoHadImage = true;

  void startCaptureSession(const base::Uuid&, const std::string&, const std::optional<std::filesystem::path>&,
                           ScreenshotSource latest) override {
    video_ = std::move(latest);
  }
  // As the program's hooks do: the engine's newest frame is read only for a frame recorded.
  void captureBeforeStep(std::int64_t step, const std::string&, const std::string&, ScreenshotSource latest) override {
    note(step, true, latest);
  }
  void captureAfterStep(std::int64_t step, const std::string&, const std::string&, ScreenshotSource latest) override {
    note(step, false, latest);
  }
  void captureOnFailure(std::int64_t step, const std::string&, const std::string&, ScreenshotSource latest) override {
    note(step, false, latest);
  }

 private:
  void note(std::int64_t step, bool before, const ScreenshotSource& latest) {
    const auto shot = recordsFrames && latest ? latest() : nullptr;
    const auto count = android_.screencaps(serial_).size();
    frames.push_back({step, before, count, shot != nullptr});
    if (!video_) return;
    const auto image = video_();
    videoHadImage = videoHadImage && image != nullptr;
    videoScreencaps += android_.screencaps(serial_).size() - count;
  }

  const quarnel::testing::AndroidStandIn& android_;
  const std::string& serial_;
  ScreenshotSource video_;
};

// The screencaps of each step of a warm (all memory hits) run of three taps, with step frames
// recorded or not.
struct WarmRun {
  std::vector<std::size_t> perStep;
  std::size_t total = 0;
  std::vector<std::pair<int, int>> taps;
  CaptureTally causes{};  // the engine's own count of the warm run's captures
};

struct CaptureCounts : DeviceRuns {
  std::shared_ptr<CountingFrames> counting;

  WarmRun warmRun(bool recordFrames) {
    counting->recordsFrames = false;
    auto test = model::Test::make(base::Uuid::random(), "Taps", {rig::tapStep("Email"), rig::tapStep("Password"), rig::tapStep("Log in")}, 0);
    EXPECT_TRUE(runTest(test));  // fills the visual memory
    android.clearLog(serial);
    counting->frames.clear();
    counting->recordsFrames = recordFrames;
    const CaptureTally before = engine->screen().deviceCaptures().tally();
    EXPECT_TRUE(runTest(test));
    WarmRun run;
    run.total = android.screencaps(serial).size();
    const CaptureTally after = engine->screen().deviceCaptures().tally();
    for (std::size_t cause = 0; cause < kCaptureCauseCount; ++cause) run.causes[cause] = after[cause] - before[cause];
    run.taps = taps();
    if (recordFrames) {
      std::size_t before = 0;
      for (const auto& frame : counting->frames) {
        if (frame.before) {
          before = frame.screencapsSoFar;
        } else {
          run.perStep.push_back(frame.screencapsSoFar - before);
        }
      }
    }
    return run;
  }
};

TEST_F(CaptureCounts, StepFramesAndTheVideoReadThePreviewsNewestFrameAndCostTheDeviceNothing) {
  counting = std::make_shared<CountingFrames>(android, serial);
  captureHooks = counting;
  startOn(loginScenario(false));
  // The preview's stream: its newest frame costs the device no screencap.
  const auto streamed = std::make_shared<const vision::Image>(
      vision::Image::fromPixels(cv::Mat(48, 64, CV_8UC4, cv::Scalar(40, 90, 160, 255))));
  engine->setLatestScreenshot([streamed] { return streamed; });
  const auto plain = warmRun(false);
  const auto recorded = warmRun(true);

  // Recording frames costs the device not one screenshot: every before and after frame is the
  // preview's newest frame, as the video is.
  EXPECT_EQ(recorded.total, plain.total);
  EXPECT_EQ(recorded.taps, plain.taps);
  ASSERT_EQ(counting->frames.size(), 6u);
  for (const auto& frame : counting->frames) EXPECT_TRUE(frame.hasImage) << "step " << frame.step;
  ASSERT_EQ(recorded.perStep.size(), 3u);
  std::size_t inSteps = 0;
  for (std::size_t step = 0; step < 3; ++step) {
    // A remembered tap: the settle's captures after the tap (the recall reuses the last of the
    // step before).
    EXPECT_GE(recorded.perStep[step], 2u) << "step " << step;
    EXPECT_LE(recorded.perStep[step], 5u) << "step " << step;
    inSteps += recorded.perStep[step];
  }
  EXPECT_LE(recorded.total, inSteps + 1);  // and the run's one look at the resolution
  // The engine counts every screenshot the device served, each under its cause. A remembered
  // tap's recall matches the screen the settle before it (or the run's first look, unless the
  // start delay came between) just captured, and no frame or the video takes a capture.
  for (const auto& run : {plain, recorded}) {
    std::uint64_t counted = 0;
    for (const auto n : run.causes) counted += n;
    EXPECT_EQ(counted, run.total);
    EXPECT_LE(run.causes[static_cast<std::size_t>(CaptureCause::recall)], 1u);
    EXPECT_GE(run.causes[static_cast<std::size_t>(CaptureCause::settle)], 3u);
    EXPECT_EQ(run.causes[static_cast<std::size_t>(CaptureCause::stepFrame)], 0u);
    EXPECT_EQ(run.causes[static_cast<std::size_t>(CaptureCause::captureSession)], 0u);
  }
  // The video shows the engine's newest frame; looking at it takes no screenshot.
  EXPECT_EQ(counting->videoScreencaps, 0u);
  EXPECT_TRUE(counting->videoHadImage);
  std::printf("screencaps per step with frames: %zu %zu %zu, run total %zu (without frames %zu); by cause: %s\n",
              recorded.perStep[0], recorded.perStep[1], recorded.perStep[2], recorded.total, plain.total,
              describeCaptures(CaptureTally{}, recorded.causes).c_str());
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
  auto forgot = rig::tapStep("Forgot password?");
  forgot->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
  auto login = model::Test::make(base::Uuid::random(), "Login",
                                 {rig::tapStep("Email"), rig::typingStep("ada"), condition("$plan", "pro", {rig::tapStep("Log in"), forgot})}, 0);
  auto withPlan = login->applyingParameters({{"plan", c.plan}});
  ASSERT_TRUE(runTest(withPlan));
  EXPECT_EQ(deviceLog(), (std::vector<std::string>{"tap", "text ada", "tap"}));
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 2u);
  EXPECT_GE(tapped[1].second, c.top) << c.tapped;
  EXPECT_LE(tapped[1].second, c.bottom) << c.tapped;
  EXPECT_EQ(engine->activeRun().currentStepIndex, 3);  // the branch step follows the condition at 2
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
