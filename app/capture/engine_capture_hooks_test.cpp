/*
 * Drives the hooks against a capture service through an executor that the tests run by hand, then
 * checks the service's session, the stored files and the hooks' own mirror. A hook call queues its
 * work, and that work reaches the service when a test calls runDue. Whatever a test does between
 * the two therefore happens after the hook but before the service hears of it. The tests use that
 * gap to separate what is settled on the caller's side from what is settled in the posted task.
 */
#include "app/capture/engine_capture_hooks.hpp"

#include <gtest/gtest.h>

#include "app/capture/capture_storage.hpp"
#include "app/capture/testing/service_rig.hpp"

namespace quarnel::capture {
namespace {

using testing::ServiceRig;
using testing::shotOf;
using testing::solidFrame;

// The top-level test of the sessions below. Nested runs get ids of their own, so that a lookup by
// test id in storage can tell the two sessions apart.
const base::Uuid kHookedTest = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00");

TEST(EngineCaptureHooks, DescriptionKeepsTheFirstHundredCharacters) {
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "e\xCC\x81";  // e + combining acute: one character
  struct Case {
    std::string prompt, description;
  };
  // Covers a prompt that is cut, one that fits exactly, an empty one and one with combining marks.
  // The accented prompt's first 100 characters take 200 code points and 300 bytes, so a cut
  // counting code points would keep 50 letters, and one counting bytes would end inside the 34th.
  for (const auto& [prompt, description] : std::vector<Case>{{std::string(150, 'a'), std::string(100, 'a')},
                                                             {std::string(100, 'b'), std::string(100, 'b')},
                                                             {"", ""},
                                                             {accented + " and more", accented}}) {
    SCOPED_TRACE(prompt);
    EXPECT_EQ(stepDescription(prompt), description);
  }
}

// The screen changes between the hook and runDue, so a screenshot taken by the posted task would
// show the later colour. The saved frame has to show the earlier one.
TEST(EngineCaptureHooks, FramesShowTheScreenOfTheMomentTheHookWasCalled) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  EngineCaptureHooks hooks(rig.executor, *rig.service);
  hooks.startCaptureSession(kHookedTest, "T", rig.project.path(), [&] { return rig.screen; });
  const auto before = solidFrame(64, 48, {0, 0, 255, 255});
  hooks.captureBeforeStep(0, "Tap Login", "Tap the login button", shotOf(before));
  rig.screen = solidFrame(64, 48, {255, 0, 0, 255});  // the step acts before the task runs
  // Recorded after the before-step hook, yet expected on that step's frame, as the tasks run in
  // the order they were posted. The point stored is the centre of the rectangle: 0.49 + 0.02 / 2 =
  // 0.5.
  hooks.recordTouchIndicator({0.49, 0.49, 0.02, 0.02});
  rig.executor->runDue();

  const auto& session = *rig.service->currentSession();
  ASSERT_EQ(session.frames.size(), 1u);
  EXPECT_EQ(session.frames[0].stepDescription, "Tap the login button");
  auto saved = CaptureStorage::loadFrameImage(session.frames[0], *rig.service->sessionDirectory());
  ASSERT_TRUE(saved);
  // Row 24, column 32 is the middle of the 64 by 48 picture. The bounds are loose because the
  // pixels have been through an image file.
  const auto pixel = saved->pixels.at<cv::Vec4b>(24, 32);
  EXPECT_GT(pixel[2], 200);  // red channel of the before screen
  EXPECT_LT(pixel[0], 50);
  ASSERT_TRUE(session.frames[0].touches);
  EXPECT_NEAR((*session.frames[0].touches)[0].x, 0.5, 1e-12);
}

// The switches are changed around an open session. The failure switch is off from the start, and
// the before switch goes off once the session is open.
TEST(EngineCaptureHooks, SwitchesGateEachKindOfFrame) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  rig.service->configuration().captureOnFailure = false;
  EngineCaptureHooks hooks(rig.executor, *rig.service);
  hooks.startCaptureSession(kHookedTest, "T", rig.project.path(), nullptr);
  hooks.captureBeforeStep(0, "a", "", shotOf(rig.screen));
  hooks.captureOnFailure(0, "a", "", shotOf(rig.screen));
  rig.executor->runDue();
  // The hooks hold the switches as they were when the session opened, so for them before-step
  // frames are still wanted. The service has to drop the frame of step 1 by its current
  // configuration.
  rig.service->configuration().captureBeforeStep = false;
  hooks.captureBeforeStep(1, "b", "", shotOf(rig.screen));
  hooks.captureAfterStep(1, "b", "", shotOf(rig.screen));
  rig.executor->runDue();
  std::vector<CapturedFrameStatus> statuses;
  for (const auto& frame : rig.service->currentSession()->frames) statuses.push_back(frame.status);
  EXPECT_EQ(statuses, (std::vector<CapturedFrameStatus>{CapturedFrameStatus::beforeStep, CapturedFrameStatus::afterStep}));
}

// A frame whose switch is off takes no screenshot at all; one that is on reads the engine's
// newest frame once, when its hook is called.
TEST(EngineCaptureHooks, AFrameWhoseSwitchIsOffTakesNoScreenshot) {
  using S = CapturedFrameStatus;
  // The screenshot count of a row equals the number of its switches that are on, and the saved
  // frames keep the order in which the hooks are called.
  struct Case {
    const char* what;
    bool before, after, failure;
    int screenshots;
    std::vector<S> saved;
  };
  for (const auto& c : {Case{"all on", true, true, true, 3, {S::beforeStep, S::afterStep, S::onFailure}},
                        Case{"failure off", true, true, false, 2, {S::beforeStep, S::afterStep}},
                        Case{"before off", false, true, true, 2, {S::afterStep, S::onFailure}},
                        Case{"all off", false, false, false, 0, {}}}) {
    SCOPED_TRACE(c.what);
    ServiceRig rig;
    auto& configuration = rig.service->configuration();
    configuration.generateVideo = false;
    configuration.captureBeforeStep = c.before;
    configuration.captureAfterStep = c.after;
    configuration.captureOnFailure = c.failure;
    EngineCaptureHooks hooks(rig.executor, *rig.service);
    hooks.startCaptureSession(kHookedTest, "T", rig.project.path(), nullptr);
    // The start has to reach the service before the hooks are called. While it is pending, the
    // hooks count each kind of frame as wanted and would take screenshots even for switches that
    // are off.
    rig.executor->runDue();
    int screenshots = 0;
    auto latest = [&] {
      ++screenshots;
      return rig.screen;
    };
    hooks.captureBeforeStep(0, "a", "", latest);
    hooks.captureAfterStep(0, "a", "", latest);
    hooks.captureOnFailure(1, "b", "", latest);
    EXPECT_EQ(screenshots, c.screenshots);  // taken on the caller's thread, at the hook
    rig.executor->runDue();
    // The count must not move once the tasks have run: they use the picture they were given and do
    // not ask the source again.
    EXPECT_EQ(screenshots, c.screenshots);
    std::vector<S> saved;
    for (const auto& frame : rig.service->currentSession()->frames) saved.push_back(frame.status);
    EXPECT_EQ(saved, c.saved);
  }
}

// A start without a project opens no session, so the frame that follows has nowhere to go and the
// service must be left as it was.
TEST(EngineCaptureHooks, WithoutAProjectNothingIsRecordedAndTheVideoSourceStays) {
  ServiceRig rig;
  EngineCaptureHooks hooks(rig.executor, *rig.service);
  const auto marker = solidFrame(8, 8);
  // The start below passes a null screenshot source. Getting the marker back afterwards shows that
  // the refused start did not replace the provider.
  rig.service->screenshotProvider = [marker] { return marker; };
  hooks.startCaptureSession(kHookedTest, "T", std::nullopt, nullptr);
  hooks.captureAfterStep(0, "a", "", shotOf(rig.screen));
  rig.executor->runDue();
  EXPECT_FALSE(rig.service->currentSession());
  ASSERT_TRUE(rig.service->screenshotProvider);
  EXPECT_EQ(rig.service->screenshotProvider(), marker);
}

// Two begins and two ends are queued before any of them runs, so the result depends on the tasks
// keeping their order. The two end states differ, which would expose an end applied to the wrong
// session.
TEST(EngineCaptureHooks, RunEndsCloseNestedAndTopLevelSessions) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  EngineCaptureHooks hooks(rig.executor, *rig.service);
  const auto inner = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C01");
  hooks.startCaptureSession(kHookedTest, "Outer", rig.project.path(), nullptr);
  hooks.beginNestedCaptureSession(inner, "Inner", rig.project.path());
  hooks.endNestedCaptureSession(automation::CaptureHooks::RunEnd::failed);
  hooks.finishCaptureSession(automation::CaptureHooks::RunEnd::cancelled);
  rig.executor->runDue();
  EXPECT_EQ(CaptureStorage::latestSession(inner, rig.project.path())->finalStatus, CaptureSessionStatus::failed);
  EXPECT_EQ(CaptureStorage::latestSession(kHookedTest, rig.project.path())->finalStatus, CaptureSessionStatus::cancelled);
}


// The run's own view of its capture: the frames so far, for the recollection check, and the
// session each ended run was captured in, for its run record.
TEST(EngineCaptureHooks, TellTheRunItsFramesAndTheSessionEachRunWasCapturedIn) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  EngineCaptureHooks hooks(rig.executor, *rig.service);
  const auto inner = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C02");
  // With no session begun there is nothing to record for, so the answer is false. It turns true as
  // soon as a start is posted.
  EXPECT_FALSE(hooks.wantsStepFrame(CapturedFrameStatus::beforeStep));
  hooks.startCaptureSession(kHookedTest, "Outer", rig.project.path(), nullptr);
  EXPECT_TRUE(hooks.wantsStepFrame(CapturedFrameStatus::beforeStep));  // its start has not reached the service yet
  hooks.captureBeforeStep(0, "a", "", shotOf(rig.screen));
  hooks.captureAfterStep(0, "a", "", shotOf(rig.screen));
  rig.executor->runDue();
  EXPECT_TRUE(hooks.wantsStepFrame(CapturedFrameStatus::afterStep));
  // Read while the outer session is still the current one. The nested run takes that place later,
  // and the id is needed again after the outer run has ended.
  const auto outerId = rig.service->currentSession()->id;
  auto frames = hooks.recordedFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].beforeStep);
  EXPECT_FALSE(frames[1].beforeStep);
  EXPECT_TRUE(std::filesystem::is_regular_file(frames[0].imageFile));

  // A nested run: its frames are the open session's until it ends; its record names its session.
  hooks.beginNestedCaptureSession(inner, "Inner", rig.project.path());
  hooks.captureBeforeStep(1, "b", "", shotOf(rig.screen));
  rig.executor->runDue();
  // The nested session's single frame replaces the outer session's two in the mirror, rather than
  // being added to them.
  ASSERT_EQ(hooks.recordedFrames().size(), 1u);
  EXPECT_EQ(hooks.recordedFrames()[0].stepIndex, 1);
  hooks.endNestedCaptureSession(automation::CaptureHooks::RunEnd::completed);
  rig.executor->runDue();
  const auto innerSession = CaptureStorage::latestSession(inner, rig.project.path());
  ASSERT_TRUE(innerSession);
  EXPECT_EQ(hooks.capturedSessionId(), innerSession->id);
  // With the nested session closed, the mirror has gone back to the outer session and its two
  // frames.
  EXPECT_EQ(hooks.recordedFrames().size(), 2u);

  hooks.finishCaptureSession(automation::CaptureHooks::RunEnd::completed);
  // Asked before the end task has run. The id is known all the same, because it comes from the
  // session's start, which reached the service long ago.
  EXPECT_EQ(hooks.capturedSessionId(), outerId);
  rig.executor->runDue();
  EXPECT_FALSE(hooks.wantsStepFrame(CapturedFrameStatus::beforeStep));
  EXPECT_TRUE(hooks.recordedFrames().empty());
}

TEST(EngineCaptureHooks, NoStepFramesAreTakenForASessionThatWouldDropThem) {
  // Each row takes away one thing a frame needs: a project, the service being enabled, or a frame
  // kind switched on. In the third row a session still opens, so it has an id although it records
  // no frames.
  struct Case {
    const char* what;
    bool project, enabled, anyFrameKind;
  };
  for (const auto& c : {Case{"no project", false, true, true}, Case{"capture off", true, false, true},
                        Case{"every frame kind off", true, true, false}}) {
    SCOPED_TRACE(c.what);
    ServiceRig rig;
    rig.service->configuration().generateVideo = false;
    rig.service->setEnabled(c.enabled);
    auto& configuration = rig.service->configuration();
    configuration.captureBeforeStep = configuration.captureAfterStep = configuration.captureOnFailure = c.anyFrameKind;
    EngineCaptureHooks hooks(rig.executor, *rig.service);
    hooks.startCaptureSession(kHookedTest, "T", c.project ? std::optional(rig.project.path()) : std::nullopt, nullptr);
    // Needed before the checks below, since a start that is still pending would make
    // wantsStepFrame answer true.
    rig.executor->runDue();
    for (auto kind : {CapturedFrameStatus::beforeStep, CapturedFrameStatus::afterStep, CapturedFrameStatus::onFailure})
      EXPECT_FALSE(hooks.wantsStepFrame(kind));
    hooks.finishCaptureSession(automation::CaptureHooks::RunEnd::completed);
    rig.executor->runDue();
    // Only a session that was opened names one, frames or none.
    EXPECT_EQ(hooks.capturedSessionId().has_value(), c.project && c.enabled);
  }
}

}  // namespace
}  // namespace quarnel::capture
