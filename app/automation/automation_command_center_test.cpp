/*
 * Drives the automation engine through its public surface and checks what it stores, what it
 * publishes and what it asks of its services. A test that needs an engine builds it from an
 * EngineWorld, which supplies a clock that records pauses, a temporary home and a main executor
 * that the test runs by hand. A write can be read back from the engine at once but reaches the
 * observables through the main executor, so tests call runDue() before they look at what
 * subscribers heard. The AI wrapper tests run the engine's work on another thread, against
 * scripted replies or a refused address, while the test thread serves the main executor.
 */
#include "app/automation/automation_command_center.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testing::InferenceBackend;

using rig::EngineWorld;
using InsetInjector = rig::StubInjector;

// cv::Mat takes rows before columns, hence height before width. The fourth channel is 255, fully
// opaque, so the mask tests can tell a kept pixel from a blanked one by its alpha alone.
ImagePtr solidImage(int width = 20, int height = 40) {
  return std::make_shared<const vision::Image>(
      vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, cv::Scalar(10, 200, 30, 255))));
}

// The fresh and fallback sources deliver encoded bytes, not an ImagePtr. A frame that went through
// them is decoded into a new object, so tests recognise it by its width and not by its pointer.
injection::ScreenImage pngOf(const ImagePtr& image) {
  auto png = *vision::ImageUtils::pngData(*image);
  return injection::ScreenImage(png.begin(), png.end());
}

// Sets just the clock and the file manager. The constructor must throw on the rest, so that an
// engine without its services never comes into being.
TEST(CommandCenterState, RefusesToStartWithoutItsRequiredServices) {
  EngineWorld world;
  AutomationCommandCenter::Dependencies deps;
  deps.clock = &world.clock;
  deps.fileManager = &world.files;
  EXPECT_THROW(AutomationCommandCenter{deps}, Error);
}

TEST(CommandCenterState, MirrorsChangesToTheMainExecutorOnly) {
  EngineWorld world;
  auto engine = world.make();
  int heard = 0;
  auto subscription = engine->watchStatus(&EngineStatus::currentAction, [&](const auto&) { ++heard; });
  engine->update(&EngineStatus::currentAction, "Tapping Log in");
  // The engine's own copy is already changed here, before the main executor has run anything.
  EXPECT_EQ(engine->status().currentAction, "Tapping Log in");
  EXPECT_EQ(heard, 0);  // views hear of it on the main executor, not on the engine strand
  world.main->runDue();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(engine->statusObservable().value().currentAction, "Tapping Log in");
  // Writing an equal value is silent: the count stays at 1 although the executor is run again.
  engine->update(&EngineStatus::currentAction, "Tapping Log in");
  world.main->runDue();
  EXPECT_EQ(heard, 1);
  engine->update(&EngineStatus::currentAction, "Typing");
  world.main->runDue();
  EXPECT_EQ(heard, 2);
  // The status changes as a whole, but a watcher of one field hears only of that field.
  engine->update(&EngineStatus::lastAnalysisResult, "Found Log in");
  world.main->runDue();
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(engine->statusObservable().value().lastAnalysisResult, "Found Log in");
}

TEST(CommandCenterState, ClearingDebugImagesNotifiesEachImageGroupOnceAndLeavesTheStatusAlone) {
  EngineWorld world;
  auto engine = world.make();
  std::vector<std::string> heard;
  std::vector<base::Subscription> subscriptions;
  auto listen = [&](auto& observable, std::string name) {
    // The name is captured by value because the parameter ends when listen returns, while the
    // callback runs later. The list is captured by reference so that all callbacks add to the same
    // one.
    subscriptions.push_back(observable.subscribe([&heard, name](const auto&) { heard.push_back(name); }));
  };
  listen(engine->analysisObservable(), "analysis");
  listen(engine->tapDebugObservable(), "tap");
  listen(engine->scrollDebugObservable(), "scroll");
  listen(engine->dragDebugObservable(), "drag");
  listen(engine->statusObservable(), "status");
  engine->clearDebugImages();
  world.main->runDue();
  // Comparing the whole list checks three things at once: each group is heard once, in this order,
  // and the missing "status" entry shows that the status was not touched.
  EXPECT_EQ(heard, (std::vector<std::string>{"analysis", "tap", "scroll", "drag"}));

  // An image that was set is cleared, and every write of an image notifies.
  heard.clear();
  auto image = solidImage();
  engine->update(&ScreenAnalysis::lastAnnotatedImage, image);
  // The same pointer is written a second time on purpose. Unlike a status field, an image is not
  // compared with its old value, so two writes give two notifications.
  engine->update(&ScreenAnalysis::lastAnnotatedImage, image);
  world.main->runDue();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "analysis"), 2);
  EXPECT_EQ(engine->analysisObservable().value().value.lastAnnotatedImage, image);
  engine->clearDebugImages();
  // Read from the engine itself, so the main executor need not run before the image is seen to be
  // gone.
  EXPECT_EQ(engine->analysis().lastAnnotatedImage, nullptr);
}

// Three writes hold two changes. The first gemini differs from the initial state, the second
// gemini is equal and stays silent, and gpt is a change again, which gives counts of 1 and then 2.
// An annotated image behaves differently and notifies on equal writes too.
TEST(CommandCenterState, TheSegmentationProviderNotifiesOnlyWhenItChanges) {
  EngineWorld world;
  auto engine = world.make();
  int heard = 0;
  auto subscription = engine->analysisObservable().subscribe([&](const auto&) { ++heard; });
  engine->updateLastSegmentationProvider(vision::AISegmentationProvider::gemini);
  engine->updateLastSegmentationProvider(vision::AISegmentationProvider::gemini);
  world.main->runDue();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(engine->analysis().lastSegmentationProvider, vision::AISegmentationProvider::gemini);
  engine->updateLastSegmentationProvider(vision::AISegmentationProvider::gpt);
  world.main->runDue();
  EXPECT_EQ(heard, 2);
}

TEST(CommandCenterState, PendingFailureReasonsAreTrimmedAndBlankOnesIgnored) {
  // Each reason in turn; a blank one leaves the reason before it. Whitespace is every Unicode
  // blank and line break: a no-break space or a line separator that a text recognised from the
  // screen carries is no reason.
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {
      {"  Log in was not found\n", "Log in was not found"},
      {" \t\n ", "Log in was not found"},
      {"\u00A0Welcome is missing\u2003\u2028", "Welcome is missing"},
      {"\u00A0\u2028\u3000\v\f", "Welcome is missing"},
  };
  EngineWorld world;
  auto engine = world.make();
  // One engine serves the whole table, so the rows depend on their order. The second and fourth
  // rows hold blanks only and expect the text that the row before them left. A new row must take
  // that into account.
  for (const auto& each : cases) {
    SCOPED_TRACE(each.given);
    engine->setPendingStepFailure(each.given);
    EXPECT_EQ(engine->status().pendingStepFailureReason, each.kept);
  }
}

TEST(CommandCenterState, TargetSwitchForgetsTheTargetsSourcesAndStartsANewDragPlanner) {
  EngineWorld world;
  auto engine = world.make();
  DragBrain* first = &engine->dragBrain();
  EXPECT_EQ(first, &engine->dragBrain());
  // A value other than the starting one, so that a planner which survived the switch would be
  // noticed below.
  first->currentStepSize = 0.3;
  // A fresh source that returns nothing. If it survived the switch, the capture at the end of the
  // test would be null, since a fresh source has the last word even when it is empty.
  engine->setRequestFreshScreenshot([] { return std::optional<injection::ScreenImage>(); });
  engine->setLastSentBundleID("com.shop.app");
  engine->resetForTargetSwitch();
  // Compares the step size and not the address, because a new planner may be placed where the old
  // one was. The pointer in first is not used after the switch, as its planner may be gone.
  EXPECT_EQ(engine->dragBrain().currentStepSize, 0.12);
  EXPECT_EQ(engine->lastSentBundleID(), std::nullopt);
  auto frame = solidImage();
  engine->setLatestScreenshot([frame] { return frame; });
  EXPECT_EQ(engine->screen().captureScreenshot(), frame);  // the fresh source is gone
  // Equal addresses on two calls show that the service is kept by the engine and not built anew
  // for each caller.
  EXPECT_EQ(&engine->collectionInventoryService(), &engine->collectionInventoryService());
  EXPECT_TRUE(engine->collectionInventoryService().isEnabled);
  EXPECT_EQ(engine->activeTargetCoordinator(), nullptr);
}

// One call has to reach three holders of the path. If one of them kept an older folder, its files
// would land in another project than the rest.
TEST(CommandCenterState, ProjectDirectoryReachesSegmentationMemoryAndTheCurrentPath) {
  EngineWorld world;
  auto engine = world.make();
  const fs::path project = world.home.root() / "Projects" / "Shop";
  engine->configureProjectDirectory(project);
  EXPECT_EQ(engine->activeRun().currentProjectPath, project);
  EXPECT_EQ(engine->segmentationService().cacheBaseURL, project);
  EXPECT_EQ(engine->visualBrain().memoryBaseURL(), project);
}

// A forced fresh screen map deletes the step's cached one through the project file manager: in
// a project folder it goes, but never through a link that leads out of the projects folder.
TEST(CommandCenterState, SegmentationCacheGoesThroughTheProjectFileManager) {
  EngineWorld world;
  auto engine = world.make();
  // The cache folder's name is "segmentation_" followed by this key. The test creates the folders
  // itself, so that name must match the one the service deletes.
  const std::string key = "0123456789abcdef0123456789abcdef";
  const fs::path projects = world.home.root() / "Projects";
  const fs::path elsewhere = world.home.root() / "Elsewhere" / "Linked";
  fs::create_directories(projects / "Shop" / ("segmentation_" + key));
  fs::create_directories(elsewhere / ("segmentation_" + key));
  // The link lies inside the projects folder but leads to Elsewhere/Linked, so the cache folder
  // made there can be reached by a path that looks like a project's.
  fs::create_directory_symlink(elsewhere, projects / "Linked");

  engine->configureProjectDirectory(projects / "Shop");
  engine->segmentationService().invalidateCache(key);
  // The plain project folder comes first: it shows that this key does delete a cache, without
  // which the survival of the linked one would prove nothing.
  EXPECT_FALSE(fs::exists(projects / "Shop" / ("segmentation_" + key)));

  engine->configureProjectDirectory(projects / "Linked");
  engine->segmentationService().invalidateCache(key);
  // Checked through the real location and not through the link, so the result does not depend on
  // whether the link itself still exists.
  EXPECT_TRUE(fs::exists(elsewhere / ("segmentation_" + key)));
}

// Step frames and the video read the latest-screenshot action. A device read by its screencaps
// has no frame stream: the newest frame is then the newest screenshot the engine took, and a
// stream's frame, once there is one, comes first again.
TEST(CommandCenterScreenshots, TheLatestFrameIsTheStreamsElseTheEnginesNewestScreenshot) {
  EngineWorld world;
  auto engine = world.make();
  // Taken once, before any source is installed, and called again after each change. The action
  // must therefore look up the sources at every call and not hold on to those present when it was
  // made.
  auto latest = engine->screen().latestScreenshotAction();
  EXPECT_EQ(latest(), nullptr);  // nothing seen yet

  // Starts as null, meaning a stream without a frame. The source captures the variable by
  // reference, so the assignment near the end is enough to bring the stream to life.
  std::shared_ptr<const vision::Image> streamed;
  engine->setLatestScreenshot([&streamed] { return streamed; });
  auto polled = solidImage(30, 60);
  engine->setRequestFreshScreenshot([&] { return std::optional(pngOf(polled)); });
  // This capture is what makes the polled image the engine's newest screenshot. Installing the
  // source alone would not take one.
  ASSERT_TRUE(engine->screen().captureScreenshot());
  auto frame = latest();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixelWidth(), 30);
  // The same pointer from both ways of asking: the action hands out the stored frame, not another
  // decoded copy.
  EXPECT_EQ(engine->screen().latestScreenshot(), frame);

  streamed = solidImage(20, 40);
  EXPECT_EQ(latest(), streamed);
}

TEST(CommandCenterScreenshots, ChooseTheFirstSourceThatApplies) {
  EngineWorld world;
  auto engine = world.make();
  EXPECT_EQ(engine->screen().captureScreenshot(), nullptr);  // nothing installed

  auto frame = solidImage(20, 40);
  auto fallbackFrame = solidImage(30, 30);
  engine->setLatestScreenshot([frame] { return frame; });
  // An empty stall age means that the stream is not stalled, so its frame is used and no other
  // source is asked.
  engine->setCaptureStreamStallAge([] { return std::optional<double>(); });
  EXPECT_EQ(engine->screen().captureScreenshot(), frame);  // healthy stream

  int fallbackCalls = 0;
  // Empty on the first call and a 30 pixel wide image on the second, so the capture must try again
  // to succeed.
  engine->setStreamOutageFallbackScreenshot([&] {
    ++fallbackCalls;
    return fallbackCalls < 2 ? std::optional<injection::ScreenImage>() : std::optional(pngOf(fallbackFrame));
  });
  engine->setCaptureStreamStallAge([] { return std::optional<double>(0.0); });  // 0.0 is a value: stalled
  auto got = engine->screen().captureScreenshot();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->pixelWidth(), 30);
  EXPECT_EQ(fallbackCalls, 2);
  // One failed attempt, one pause of a second, then success. The pause after a failure is
  // recorded, and none follows the attempt that worked.
  EXPECT_EQ(world.clock.pauses(), (std::vector<base::Clock::Duration>{seconds(1)}));

  // The stream's frame and the fallback are both still installed, yet the result is null. An
  // installed fresh source outranks them and its empty answer is final.
  engine->setRequestFreshScreenshot([] { return std::optional<injection::ScreenImage>(); });
  EXPECT_EQ(engine->screen().captureScreenshot(), nullptr);  // the fresh source answers, even with nothing
}

TEST(CommandCenterScreenshots, FallbackTriesThreeTimesOrStopsWhenCancelled) {
  EngineWorld world;
  auto engine = world.make();
  int calls = 0;
  engine->setStreamOutageFallbackScreenshot([&] {
    ++calls;
    return std::optional<injection::ScreenImage>();
  });
  EXPECT_EQ(engine->screen().fallbackScreenshotWithRetry(), nullptr);
  EXPECT_EQ(calls, 3);
  // As many pauses as calls: the last empty attempt is followed by a pause too. The AI wrappers
  // differ, with two pauses for three attempts.
  EXPECT_EQ(world.clock.pauses().size(), 3u);

  base::CancellationToken token;
  // The token is cancelled before the call. One attempt is still made, because cancellation ends
  // the repeating and not the first try.
  token.cancel();
  calls = 0;
  EXPECT_EQ(engine->screen().fallbackScreenshotWithRetry(token), nullptr);
  EXPECT_EQ(calls, 1);
  // The clock keeps the three pauses of the first half, so an unchanged total means that the
  // cancelled call did not wait at all.
  EXPECT_EQ(world.clock.pauses().size(), 3u);
}

TEST(CommandCenterRegions, KeepRegionsInsideTheSafeArea) {
  EngineWorld world;
  auto engine = world.make();
  EXPECT_EQ(engine->screen().regionRect(core::RegionOfInterest::all), (base::NormalizedRect{0, 0, 1, 1}));
  auto corner = engine->screen().regionRect(core::RegionOfInterest::bottom15Trailing50);
  EXPECT_DOUBLE_EQ(corner.x, 0.5);
  EXPECT_DOUBLE_EQ(corner.y, 0.85);
  EXPECT_DOUBLE_EQ(corner.width, 0.5);
  // A tolerance is needed here because 1 - 0.85 is not exactly 0.15 in floating point.
  EXPECT_NEAR(corner.height, 0.15, 1e-12);
  // The first inset is the one at the top. The region top20 spans 0 to 0.2, and cutting off the
  // unsafe 0.05 leaves a start of 0.05 and a height of 0.15. The region is clipped, not moved
  // down.
  engine->setEventInjector(std::make_shared<InsetInjector>(injection::SafeAreaInsets{0.05, 0.03, 0, 0}));
  auto top = engine->screen().regionRect(core::RegionOfInterest::top20);
  EXPECT_DOUBLE_EQ(top.y, 0.05);
  EXPECT_DOUBLE_EQ(top.height, 0.15);
  EXPECT_DOUBLE_EQ(top.width, 1);
}

TEST(CommandCenterRegions, MaskEverythingOutsideTheRegion) {
  EngineWorld world;
  auto engine = world.make();
  auto image = solidImage(100, 200);
  // The full region gives back the same pointer, so a caller must not take the result for a
  // private copy.
  EXPECT_EQ(engine->screen().maskToRegion(image, core::RegionOfInterest::all), image);
  auto masked = engine->screen().maskToRegion(image, core::RegionOfInterest::top20);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->pixelWidth(), 100);
  EXPECT_EQ(masked->pixelHeight(), 200);
  // Pixels are addressed as row, then column, and index 3 is alpha. The top fifth of 200 rows is
  // rows 0 to 39, so row 10 is kept while rows 60 and 199 are blanked. The image keeps its size,
  // so positions in it stay valid for the whole screen.
  EXPECT_GT(masked->pixels.at<cv::Vec4b>(10, 50)[3], 0);
  EXPECT_EQ(masked->pixels.at<cv::Vec4b>(60, 50)[3], 0);
  EXPECT_EQ(masked->pixels.at<cv::Vec4b>(199, 50)[3], 0);

  engine->setEventInjector(std::make_shared<InsetInjector>(injection::SafeAreaInsets{0.1, 0, 0, 0}));
  auto safe = engine->screen().captureRegionScreenshot(image, core::RegionOfInterest::top20);
  ASSERT_TRUE(safe);
  // An inset of 0.1 on 200 rows covers rows 0 to 19. Row 5 lies in top20 but also in that band,
  // and the safe area wins.
  EXPECT_EQ(safe->pixels.at<cv::Vec4b>(5, 50)[3], 0);  // the unsafe top band is blanked
}

TEST(CommandCenterRegions, PublishTheFocusOfPointerStepsOnly) {
  EngineWorld world;
  auto engine = world.make();
  auto scroll = std::make_shared<model::ScrollInteraction>();
  scroll->setRegionOfInterest(core::RegionOfInterest::content);
  // List bounds are set beforehand so that their clearing can be seen. Bounds left from an earlier
  // step would otherwise be shown beside the new focus.
  engine->update(&EngineStatus::currentFocusListBounds, base::NormalizedRect{0, 0, 1, 1});
  engine->updateFocusRegion(scroll.get());
  EXPECT_EQ(engine->status().currentFocusROI, (base::NormalizedRect{0, 0.125, 1, 0.75}));
  EXPECT_EQ(engine->status().currentFocusListBounds, std::nullopt);
  auto assertion = std::make_shared<model::VisualAssertInteraction>();
  engine->updateFocusRegion(assertion.get());
  // A step without a pointer clears the focus instead of leaving the last one in place.
  EXPECT_EQ(engine->status().currentFocusROI, std::nullopt);
}

// What test execution takes before each step (run/step_execution.cpp reports the rest and goes on).
TEST(StepBookkeepingInvalidations, TakesOnlyTheRejectionsNoConfirmationCovers) {
  StepBookkeeping bookkeeping;
  int confirmed = 0;
  // The middle number decides. For a confirmation up to 2, the entry with 2 is covered, and those
  // with 3 and 4 are rejected and come back in their old order. The last entry has no callback,
  // which must not disturb the taking.
  bookkeeping.pendingTapInvalidations = {
      {"covered", 2, [&] { ++confirmed; }}, {"rejected", 3, [&] { ++confirmed; }}, {"later", 4, nullptr}};
  const auto rejected = bookkeeping.takeRejectedTaps(2);
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_EQ(rejected[0].key, "rejected");
  EXPECT_EQ(rejected[1].key, "later");
  EXPECT_EQ(confirmed, 0);  // taking them fails no step
  // The covered entry is gone as well, though it was not returned: taking settles the whole list,
  // so a tap cannot be judged twice.
  EXPECT_TRUE(bookkeeping.pendingTapInvalidations.empty());

  bookkeeping.pendingTapInvalidations.push_back({"covered", 2, nullptr});
  EXPECT_TRUE(bookkeeping.takeRejectedTaps(2).empty());
  EXPECT_TRUE(bookkeeping.pendingTapInvalidations.empty());
}

TEST(CommandCenterText, WritesTheTouchOffsetWithADigitAfterThePoint) {
  inference::CandidateTilesResponse answer;
  // Without an offset the text is empty. The separating comma belongs to the offset text, so it
  // can be appended to a description as it is.
  EXPECT_EQ(AIRequests::suggestedTouchOffsetText(answer), "");
  answer.suggestedTouchOffset = inference::Point{0.5, 0.25};
  EXPECT_EQ(AIRequests::suggestedTouchOffsetText(answer), ", suggestedTouchOffset: (0.5, 0.25)");
  answer.suggestedTouchOffset = inference::Point{1, 0.5};
  EXPECT_EQ(AIRequests::suggestedTouchOffsetText(answer), ", suggestedTouchOffset: (1.0, 0.5)");
}

// The AI wrappers against the loopback inference stand-in. The engine runs on a worker of its
// own while the test thread serves the main executor, as in the application.
class AIWrappersTest : public ::testing::Test {
 protected:
  // The tracker records on the main executor, as the application installs it.
  AIWrappersTest() { inference.tracker->setMainExecutor(world.main); }

  // Runs the work on the engine's strand and serves the main executor from the calling thread
  // until the result is there. Calling a wrapper directly on the test thread would leave nobody to
  // run what it posts to the main executor. A wait of more than 30 seconds fails the test.
  template <class F>
  auto onEngine(F work) {
    return world.strand.run(*world.main, work, std::chrono::seconds(30),
                            [] { ADD_FAILURE() << "the engine's work did not finish within 30 s"; });
  }
  // The published status lags behind the engine, so due work on the main executor runs first. A
  // result that was never set reads as empty text.
  std::string analysis() {
    world.main->runDue();
    return engine->statusObservable().value().lastAnalysisResult.value_or("");
  }
  // Counts requests, not occurrences. The quotes around the type are part of the search, so a
  // longer name that merely contains this one does not match.
  std::size_t calls(const std::string& promptType) {
    std::size_t count = 0;
    for (const auto& request : inference.stand.functionRequests()) {
      if (request.body.find("\"" + promptType + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  // The order of the members matters: the engine's initialiser uses both the fixture and the
  // world, so they must be declared before it. They are then also destroyed after it.
  inference::test::InferenceFixture inference;
  EngineWorld world;
  std::unique_ptr<AutomationCommandCenter> engine = world.make(inference.client, inference.tracker);
  vision::Image screen = inference::test::InferenceFixture::screenshot();
};

TEST_F(AIWrappersTest, RetryTransientFailuresWithGrowingPauses) {
  // The replies are used up in order, one per request: busy, too many requests, then an answer.
  // Its meta names the provider that the published text shows.
  inference.stand.script("itemIdentification",
                         {InferenceBackend::reply(503, "busy"), InferenceBackend::reply(429, "slow down"),
                          InferenceBackend::answer(R"({"description":"Log in button","tileIds":[4,7]})",
                                                   std::string(R"({"meta":{"promptId":"id","packVersion":"1",)") +
                                                       R"("resolvedVia":"pack","model":"m","provider":"gemini",)" +
                                                       R"("schemaHash":"s","backendVersion":"1"}})")});
  auto answer = onEngine([&] {
    return engine->aiRequests().requestItemIdentificationMultiTile("itemId multiTile: 'Log in'", "Log in", screen,
                                                                   true);
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->tileIds, (std::vector<std::int64_t>{4, 7}));
  EXPECT_EQ(calls("itemIdentification"), 3u);
  // Pauses lie between attempts and double from one second to two. The recording clock takes them,
  // so the test can check their exact lengths.
  EXPECT_EQ(world.clock.pauses(), (std::vector<base::Clock::Duration>{seconds(1), seconds(2)}));
  // The tag comes from the provider in the answer's meta; answers scripted without meta are tagged
  // [AI]. A missing thought process is written as N/A.
  EXPECT_EQ(analysis(), "[GEMINI] itemId multiTile: 'Log in'\nDescription: Log in button, Tiles: [4, 7], Thought process: N/A");
}

TEST_F(AIWrappersTest, GiveUpAfterThreeTransientFailuresWithTheLastDescription) {
  // Three different codes, so that the published text reveals which failure was reported: it must
  // name 500, the last, and not 503, the first.
  inference.stand.script("touchTargetTriangulation",
                         {InferenceBackend::reply(503, ""), InferenceBackend::reply(502, ""), InferenceBackend::reply(500, "")});
  auto answer = onEngine([&] {
    return engine->aiRequests().requestTouchTargetTriangulation("triangulation: 'gear'", "gear", screen, false);
  });
  EXPECT_FALSE(answer);
  EXPECT_EQ(calls("touchTargetTriangulation"), 3u);
  // No pause follows the final failure, since no attempt comes after it.
  EXPECT_EQ(world.clock.pauses().size(), 2u);
  EXPECT_EQ(analysis(), "Error: Quarnel's AI service is temporarily unavailable (HTTP 500)");
}

TEST_F(AIWrappersTest, EndAtOnceOnAnAnswerWithoutResult) {
  // The request itself succeeds, but the body holds no result. Asking again is reserved for
  // transient failures, so one call and no pause are expected.
  inference.stand.script("itemIdentification", {InferenceBackend::reply(200, R"({"success":true})")});
  auto answer = onEngine([&] {
    return engine->aiRequests().requestItemIdentificationSingleTile("itemId singleTile: 'x'", "x", screen, false);
  });
  EXPECT_FALSE(answer);
  EXPECT_EQ(calls("itemIdentification"), 1u);
  EXPECT_TRUE(world.clock.pauses().empty());
  EXPECT_EQ(analysis(), "Error: Invalid response: No result in response");
}

TEST_F(AIWrappersTest, DescribeEachKindOfAnswer) {
  // An empty list of tiles is still an answer: it is printed as [] and the offset is added after
  // it.
  inference.stand.script("listIdentificationV2",
                         {InferenceBackend::answer(
                             R"({"description":"feed","tileIds":[],"suggestedTouchOffset":{"x":0.5,"y":0.25},"thoughtProcess":"the list"})")});
  inference.stand.script("visualCheck", {InferenceBackend::answer(R"({"boolValue":false})")});
  inference.stand.script("collectionItemExtraction", {InferenceBackend::answer(R"({"items":[]})")});
  inference.stand.script("regionOfInterestSelection", {InferenceBackend::answer(R"({"roi":"top20","confidence":0.5})")});

  onEngine([&] {
    return engine->aiRequests().requestScrollSelection("ListV2 scrollSelection: 'feed'", "feed", "down", "", {}, {},
                                                       "[]", screen, false);
  });
  EXPECT_EQ(analysis(),
            "[AI] ListV2 scrollSelection: 'feed'\nDescription: feed, Tiles: [], suggestedTouchOffset: (0.5, 0.25), "
            "Thought process: the list");
  onEngine([&] { return engine->aiRequests().requestVisualCheck("RUC visualCheck: 'done'", "done", screen, false); });
  // A check that comes out false is a normal answer and is published as such, not as an error.
  EXPECT_EQ(analysis(), "[AI] RUC visualCheck: 'done'\nVisual Assertion: false\nReasoning: N/A");
  auto items = onEngine([&] {
    return engine->aiRequests().requestCollectionItemExtraction("extraction: 'cart'", "cart", {}, "[]", screen, false);
  });
  // No items is not the same as no answer: the optional must hold a value even though its list is
  // empty.
  ASSERT_TRUE(items);
  EXPECT_EQ(analysis(), "[AI] extraction: 'cart'\nExtraction: 0 items, reasoning=N/A");
  auto region = onEngine([&] {
    return engine->aiRequests().requestRegionOfInterestSelection("autoROI: 'Save'", "Save", core::RegionOfInterest::all,
                                                                 screen, false);
  });
  ASSERT_TRUE(region);
  // This wrapper publishes the response in a notation of its own, with nil for absent values where
  // the others write N/A.
  EXPECT_EQ(analysis(),
            "[AI] autoROI: 'Save'\nRegionOfInterestSelectionResponse(roi: top20, confidence: 0.5, reasoning: nil, "
            "userFacingReason: nil)");
}

}  // namespace
}  // namespace quarnel::automation

namespace quarnel::automation {
namespace {

// A function URL on which nothing listens: URL loading's "cannot connect to host", which the
// wrappers repeat like a busy service.
TEST(AIWrappersUnreachable, RepeatAConnectionThatCannotBeMade) {
  inference::test::InferenceFixture inference(testing::InferenceBackend::refusedUrl());
  EngineWorld world;
  inference.tracker->setMainExecutor(world.main);
  auto engine = world.make(inference.client, inference.tracker);
  auto screen = inference::test::InferenceFixture::screenshot();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The request runs on a thread of its own because the test thread has to serve the main executor
  // meanwhile.
  auto done = std::async(std::launch::async, [&] {
    auto answer = engine->aiRequests().requestVisualCheck("RUC visualCheck: 'x'", "x", screen, false);
    finished->store(true);
    // Posted after the flag is set, so that the thread waiting on the main executor gets work to
    // handle and sees the flag. Posted earlier, it could be used up while the flag was still
    // false.
    world.main->post([] {});
    return answer;
  });
  // Must come before done.get(), which blocks the test thread and would stop it from serving the
  // main executor.
  ASSERT_TRUE(world.main->runUntil([&] { return finished->load(); }));
  EXPECT_FALSE(done.get());
  EXPECT_EQ(world.clock.pauses(), (std::vector<base::Clock::Duration>{seconds(1), seconds(2)}));
  world.main->runDue();
  // A search pinned to position 0 is a test for a prefix. The rest of the message is left open, so
  // the test does not depend on how the failure is worded.
  EXPECT_EQ(engine->statusObservable().value().lastAnalysisResult->rfind("Error: ", 0), 0u);
}

}  // namespace
}  // namespace quarnel::automation
