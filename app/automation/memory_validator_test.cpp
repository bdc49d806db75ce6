// The re-check of remembered taps and list bounds: the annotated band and outline, admission,
// verdicts applied to the memory files of a temporary project, and the whole road from a tap on
// the stand-in device through the loopback backend's visual check to the run's abort.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/memory_validator.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "base/sha256.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InferenceBackend;
using testing::Screen;

// SHA-256 of the whole prompts for the descriptions used here; the texts themselves are only in
// the product code.
constexpr const char* kTapPromptSignInHash = "ab7f1a33a58bbcebc1b87b6c1366d714bbfaad7933966e271d9e525c4b75b86a";
constexpr const char* kTapPromptSaveHash = "0b97a4aa14ae2f06538e1c5bea7ee139f5778d728acf74795c32098177b82e7a";
constexpr const char* kScrollPromptSettingsHash = "ca001bc29ed2b4a6940df5c0fcb15de639c3f7332232975d269dded0ba5257c4";

// The scalar is in OpenCV's channel order, blue, green, red, alpha, so {0, 0, 255, 40} further
// down is a translucent red. The default opaque white is what untouched() compares with, so a test
// that uses untouched() must keep that background.
vision::Image plain(int width, int height, cv::Scalar bgra = {255, 255, 255, 255}) {
  return vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, bgra));
}

// The box of every pixel that differs visibly from the colour.
cv::Rect changedBox(const vision::Image& image, cv::Vec4b background) {
  // The difference is taken per channel and then reduced to one grey value. The conversion ignores
  // the fourth channel, so a pixel that differs in alpha alone counts as unchanged.
  cv::Mat diff;
  cv::absdiff(image.pixels, cv::Scalar(background[0], background[1], background[2], background[3]), diff);
  cv::Mat gray;
  cv::cvtColor(diff, gray, cv::COLOR_BGRA2GRAY);
  // The comparison gives a mask that is non-zero where the grey difference is 7 or more. An image
  // with no such pixel yields an empty rectangle, so the width checks of the callers also fail
  // when nothing was drawn at all.
  cv::Mat changed = gray > 6;
  return cv::boundingRect(changed);
}
// An exact comparison with opaque white, alpha included, unlike the tolerant changedBox(). The
// coordinates are cut down to whole pixels and must lie inside the image, because at() is no
// bounds-checked access in a release build.
bool untouched(const vision::Image& image, double x, double y) {
  const auto pixel = image.pixels.at<cv::Vec4b>(int(y), int(x));
  return pixel == cv::Vec4b(255, 255, 255, 255);
}

// The expected top is the tap's y less half a band, held between 0 and the height less the band.
// For y 0.99 of 2556 that is 2530.44 - 150 = 2380.44, held at 2556 - 300 = 2256; for y 0.5 it is
// 1278 - 150 = 1128; for y 0.02 it would be negative and becomes 0.
TEST(TapAnnotation, TheBandFollowsTheTapPointAndStaysInsideTheScreen) {
  struct Case {
    int width, height;
    double x, y;
    // Not checked directly: the band carries no record of where it was cut. A wrong top shows up
    // as brackets that are not where cy below puts them.
    double expectedTop;
    int expectedBand;
  } cases[] = {
      {1179, 2556, 0.5, 0.02, 0, 300},       // near the top: the band starts at the edge
      {1179, 2556, 0.3, 0.99, 2256, 300},    // near the bottom: it ends at the edge
      {1179, 2556, 0.7, 0.5, 1128, 300},     // centred on the point
      {400, 200, 0.5, 0.5, 0, 200},          // shorter than a band: the whole height
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " high, y " + std::to_string(c.y));
    const auto annotated = MemoryValidationService::annotateTap(plain(c.width, c.height), c.x, c.y);
    ASSERT_TRUE(annotated);
    EXPECT_EQ(annotated->pixelWidth(), c.width);
    EXPECT_EQ(annotated->pixelHeight(), c.expectedBand);
    // The tap point in the band's own coordinates, and half the side of the bracketed square,
    // which scales with the screen's width alone. In the second row cy is 2530.44 - 2256 = 274.44
    // and h is 0.055 * 1179 = 64.8.
    const double cx = c.x * c.width, cy = c.y * c.height - c.expectedTop, h = 0.055 * c.width;
    const auto box = changedBox(*annotated, {255, 255, 255, 255});
    EXPECT_NEAR(box.x + box.width / 2.0, cx, 1.5);
    // The vertical centre means something only when the band holds the whole square. In the first
    // row the square would start at 51.12 - 64.8, above the band, and in the second it would end
    // at 339, below it; both are cut, which moves the centre of what is left. Sideways the square
    // fits in each row, so the check of cx needs no condition.
    if (cy - h > 10 && cy + h < c.expectedBand - 10) EXPECT_NEAR(box.y + box.height / 2.0, cy, 1.5);
    // For the 400 wide row h is 22, so the drawing must be between 49 and 70 pixels wide. The one
    // pixel taken off the lower bound leaves room for rounding at the soft edges.
    EXPECT_GE(box.width, 2 * h + 6 - 1);
    EXPECT_LE(box.width, 2 * h + 6 + 20);  // the stroke plus its soft shadow, nothing more
    // Corners only: the box's centre and the middles of its edges show the screen.
    EXPECT_TRUE(untouched(*annotated, cx, cy));
    // The top edge of the square can lie outside the band, as in the first row at about -13.7. The
    // clamp moves the probe to the nearest row of the band so that untouched() reads a pixel that
    // exists.
    EXPECT_TRUE(untouched(*annotated, cx, std::clamp(cy - h, 0.0, double(c.expectedBand - 1))));
    EXPECT_TRUE(untouched(*annotated, cx - h, cy));
  }
}

TEST(TapAnnotation, ADenseScreenshotIsDrawnAtOnePixelPerPoint) {
  // Two pixels to a point in each direction. The band height is counted in points, so a band cut
  // without scaling would come out 800 by 600 pixels instead of the 400 by 300 expected here.
  auto dense = plain(800, 1600);
  dense.pointWidth = 400;
  dense.pointHeight = 800;
  const auto annotated = MemoryValidationService::annotateTap(dense, 0.5, 0.5);
  ASSERT_TRUE(annotated);
  EXPECT_EQ(annotated->pixelWidth(), 400);
  EXPECT_EQ(annotated->pixelHeight(), 300);
  EXPECT_EQ(annotated->pointWidth, 400);
}

TEST(TapAnnotation, NothingToDrawOnGivesNothing) {
  EXPECT_FALSE(MemoryValidationService::annotateTap(vision::Image{}, 0.5, 0.5));
  EXPECT_FALSE(MemoryValidationService::annotateScrollList(vision::Image{}, 0, 0, 1, 1));
  // The rectangle starts at 20, 20, beyond the 10 by 10 image, so the two share no pixel. The
  // answer must be nothing rather than an image without pixels.
  EXPECT_FALSE(MemoryValidationService::cropImage(plain(10, 10), {20, 20, 5, 5}));
}

TEST(AnnotationColour, AUniformScreenGetsItsVividComplementAndNoAverageGetsGreysComplement) {
  // White: hue turned half round, saturation raised to 0.9, full brightness.
  const auto onWhite = MemoryValidationService::annotationColor(plain(20, 20));
  // White has no saturation and its hue counts as 0, so half a turn lands on cyan. With saturation
  // 0.9 and brightness 1 the weakest channel is 1 * (1 - 0.9) = 0.1, while green and blue stay at
  // 1.
  EXPECT_NEAR(onWhite.red, 0.1, 0.01);
  EXPECT_NEAR(onWhite.green, 1, 0.01);
  EXPECT_NEAR(onWhite.blue, 1, 0.01);
  EXPECT_EQ(onWhite.alpha, 1);
  // A translucent screen still gets an opaque stroke.
  EXPECT_EQ(MemoryValidationService::annotationColor(plain(20, 20, {0, 0, 255, 40})).alpha, 1);
  // Mid grey's complement, brightness lifted to 0.85.
  const auto fallback = MemoryValidationService::annotationColor(vision::Image{});
  // The same hue and saturation as for white, at the lower brightness: 0.85 * (1 - 0.9) = 0.085
  // for red and 0.85 for the other two.
  EXPECT_NEAR(fallback.red, 0.085, 0.01);
  EXPECT_NEAR(fallback.green, 0.85, 0.01);
  EXPECT_NEAR(fallback.blue, 0.85, 0.01);
}

TEST(ScrollListAnnotation, OutlinesTheBoundsOnTheWholeScreenshot) {
  // In pixels the bounds run from 54 to 486 across and from 300 to 900 down. That gives the centre
  // 270, 600 and the width 432 used below, and the points 54, 600 and 270, 300 lie exactly on the
  // outline.
  const auto annotated = MemoryValidationService::annotateScrollList(plain(540, 1200), 0.1, 0.25, 0.8, 0.5);
  ASSERT_TRUE(annotated);
  EXPECT_EQ(annotated->pixelWidth(), 540);
  EXPECT_EQ(annotated->pixelHeight(), 1200);
  const auto box = changedBox(*annotated, {255, 255, 255, 255});
  EXPECT_NEAR(box.x + box.width / 2.0, 270, 1.5);
  EXPECT_NEAR(box.y + box.height / 2.0, 600, 1.5);
  EXPECT_GE(box.width, 432 + 8 - 1);
  EXPECT_FALSE(untouched(*annotated, 54, 600));   // on the left edge
  EXPECT_FALSE(untouched(*annotated, 270, 300));  // on the top edge
  EXPECT_TRUE(untouched(*annotated, 270, 600));   // inside, the list stays readable
}

// The check's AI call, answered by the test: calls wait while the gate is closed.
struct ScriptedCheck {
  struct Call {
    std::string promptHash;
    bool allowInconclusive = false;
    int width = 0, height = 0;
  };
  // Guards the gate and the recorded calls, which check threads and the test share. The tests
  // replace `answer` without the lock, which is sound only because they do so while no check is
  // running; keep to that when adding a case.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  std::vector<Call> calls;
  std::function<inference::VisualCheckResponse()> answer = [] {
    return inference::VisualCheckResponse{.boolValue = true, .reasoning = "framed"};
  };

  MemoryValidationService::VisualCheckRunner runner() {
    // The runner keeps a bare pointer to this object, so the object must outlive the service that
    // calls it. A gate left closed would also hold up the service's destructor, which joins the
    // threads waiting here, so each close() needs a release() before the fixture ends.
    return [this](const std::string& prompt, const vision::Image& image, core::TargetPlatform, bool allow) {
      std::unique_lock lock(mutex);
      // The call is recorded before it waits at the gate. That is what lets awaitCalls() return
      // while the checks are still held, so a test can change things between the request and its
      // verdict.
      calls.push_back({base::sha256Hex(prompt), allow, image.pixelWidth(), image.pixelHeight()});
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
      // Answers are given one at a time, under the lock. If the answer throws, the lock is
      // released on the way out and the exception reaches the service as a failed AI call.
      return answer();
    };
  }
  void close() {
    std::lock_guard lock(mutex);
    open = false;
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void awaitCalls(std::size_t count) {
    std::unique_lock lock(mutex);
    // The limit turns a check that never starts into a failure instead of a hang. The assertion
    // leaves only this helper, so the calling test goes on and still reaches its release().
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls.size() >= count; }));
  }
};

// The callbacks keep a pointer to this object, so a test must settle, or wait until idle, before
// its Outcome goes out of scope. After that wait the fields can be read without the lock.
struct Outcome {
  std::mutex mutex;
  std::vector<std::pair<MemoryValidationVerdict, std::string>> finished;
  int started = 0;
  TapMemoryValidation::Started onStarted() {
    return [this](std::shared_ptr<const vision::Image> image) {
      EXPECT_TRUE(image);
      std::lock_guard lock(mutex);
      ++started;
    };
  }
  TapMemoryValidation::Finished onFinished() {
    return [this](MemoryValidationVerdict verdict, const std::string& reason) {
      std::lock_guard lock(mutex);
      finished.emplace_back(verdict, reason);
    };
  }
};

constexpr DeviceSize kDevice{540, 1200};

// Members are destroyed in reverse order, so the validator joins its threads while the engine, its
// store and the scripted check still exist. Declaring the validator earlier would let a running
// check outlive what it uses.
struct MemoryValidation : ::testing::Test {
  ScriptedCheck check;
  rig::EngineWorld world;
  std::unique_ptr<AutomationCommandCenter> engine = world.make();
  MemoryValidationService validator{check.runner()};
  ImagePtr screen = rig::sharedImage(plain(540, 1200));

  void SetUp() override {
    const auto project = world.home.root() / "Projects" / "Shop";
    fs::create_directories(project);
    engine->configureProjectDirectory(project);
  }
  VisualBrainService& store() { return engine->visualBrain(); }
  // Every check's verdict reaches memory on the engine's strand, this thread here: at its drain.
  void settle() {
    // The order matters: a drain before the hand-over could find the inbox empty and leave the
    // verdict waiting. waitUntilIdle() cannot take the place of the first step, because it waits
    // for a drain that only this same thread would perform.
    validator.waitUntilHandedOver();
    engine->inbox().drain();
  }
  void rememberTap(const std::string& key) {
    BrainMemorizedAction record;
    record.description = key;
    record.normalizedCoordinate = {0.5, 0.5};
    record.contourBbox = {0.4, 0.45, 0.2, 0.1};
    record.deviceResolution = kDevice;
    // The stamp comes from the test's clock, so a record written again after that clock moved on
    // differs from the first one. The validated flag is not set here, and a true found later must
    // therefore come from a verdict.
    record.recordedAt = world.clock.now();
    ASSERT_TRUE(store().recordAction(key, record));
  }
  void rememberList(const std::string& key) {
    store().recordScrollBounds(key, key, "Privacy", {0, 0.2, 1, 0.6}, kDevice.width, kDevice.height, "all", false,
                               std::nullopt, std::nullopt, nullptr);
    // Loading the bounds straight away proves that the record exists. Without this a later "the
    // record is gone" would pass even if it had never been stored.
    ASSERT_TRUE(store().loadScrollBounds(key, kDevice.width, kDevice.height));
  }
  void tap(const std::string& key, Outcome& outcome, ImagePtr image = nullptr, const std::string& description = "") {
    // A null image stands for the fixture's screen and an empty description for the key. This
    // helper therefore cannot send a missing screenshot, and the test for that case calls the
    // validator directly.
    validator.validateTapMemory(key, description.empty() ? key : description, image ? image : screen, store(),
                                {0.5, 0.5}, kDevice, core::TargetPlatform::android, outcome.onStarted(),
                                outcome.onFinished());
  }
  void list(const std::string& key, Outcome& outcome, const std::string& description = "") {
    validator.validateScrollListMemory(key, description.empty() ? key : description, screen, store(),
                                       {0, 0.2, 1, 0.6}, kDevice, core::TargetPlatform::android, outcome.onStarted(),
                                       outcome.onFinished());
  }
};

// A refusal is reported inside the request itself, so these outcomes are read without settling.
// The key "a" is used twice in a row, which also shows that a refused request does not leave its
// key behind.
TEST_F(MemoryValidation, RefusedRequestsSayWhyAndChangeNothing) {
  Outcome none;
  validator.validateTapMemory("a", "a", nullptr, store(), {0.5, 0.5}, kDevice, core::TargetPlatform::iOS,
                              none.onStarted(), none.onFinished());
  ASSERT_EQ(none.finished.size(), 1u);
  EXPECT_EQ(none.finished[0], std::pair(MemoryValidationVerdict::skipped, std::string("no screenshot")));
  EXPECT_EQ(none.started, 0);
  Outcome empty;
  tap("a", empty, rig::sharedImage(vision::Image{}));
  EXPECT_EQ(empty.finished.at(0), std::pair(MemoryValidationVerdict::skipped, std::string("annotator failed")));
  EXPECT_TRUE(validator.inFlight().empty());

  // Five running checks of both kinds: the same key again, then a sixth of either kind.
  check.close();
  Outcome running;
  // Three taps and two lists fill the limit of five together, as both kinds share one count. The
  // tap keys are also kept apart, so inFlightTapKeys() must list three of the five.
  for (auto key : {"t1", "t2", "t3"}) tap(key, running);
  for (auto key : {"l1", "l2"}) list(key, running);
  check.awaitCalls(5);
  EXPECT_EQ(running.started, 5);
  EXPECT_EQ(validator.inFlight().size(), 5u);
  EXPECT_EQ(validator.inFlightTapKeys(), (std::set<std::string>{"t1", "t2", "t3"}));
  EXPECT_TRUE(validator.hasTapValidationsInFlight());
  Outcome refused;
  // Both reasons for refusal hold for this key, since it is being checked and the limit is
  // reached. Expecting "already validating" fixes the order: the duplicate is looked for before
  // the limit.
  tap("t1", refused);
  tap("t9", refused);
  list("l9", refused);
  ASSERT_EQ(refused.finished.size(), 3u);
  EXPECT_EQ(refused.finished[0].second, "already validating");
  EXPECT_EQ(refused.finished[1].second, "queue full");
  EXPECT_EQ(refused.finished[2].second, "queue full");
  EXPECT_EQ(refused.started, 0);
  EXPECT_EQ(validator.inFlight().size(), 5u);

  check.release();
  settle();
  EXPECT_TRUE(validator.inFlight().empty());
  EXPECT_FALSE(validator.hasTapValidationsInFlight());
  Outcome later;
  // The key that was refused for lack of room is admitted once the verdicts have been applied.
  // Nothing is stored under it, and its verdict is delivered all the same.
  tap("t9", later);
  settle();
  EXPECT_EQ(later.finished.at(0).first, MemoryValidationVerdict::valid);
}

TEST_F(MemoryValidation, TheVerdictDecidesWhatHappensToTheRememberedRecord) {
  // The inconclusive tap row carries boolValue true and still has to leave the record alone, so
  // the inconclusive flag outranks the answer. Its own reasoning, "cropped", is replaced by the
  // fixed reason.
  enum class Memory { validated, deleted, unchanged };
  struct Case {
    const char* name;
    bool tapKind;
    std::function<inference::VisualCheckResponse()> answer;
    MemoryValidationVerdict verdict;
    std::string reason;
    Memory memory;
  } cases[] = {
      {"tap confirmed", true, [] { return inference::VisualCheckResponse{.boolValue = true, .reasoning = "on it"}; },
       MemoryValidationVerdict::valid, "on it", Memory::validated},
      {"tap rejected", true, [] { return inference::VisualCheckResponse{.boolValue = false, .reasoning = "a gap"}; },
       MemoryValidationVerdict::invalid, "a gap", Memory::deleted},
      {"tap without reasoning", true, [] { return inference::VisualCheckResponse{.boolValue = false}; },
       MemoryValidationVerdict::invalid, "", Memory::deleted},
      {"tap inconclusive", true,
       [] { return inference::VisualCheckResponse{.boolValue = true, .reasoning = "cropped", .inconclusive = true}; },
       MemoryValidationVerdict::skipped, "insufficient context", Memory::unchanged},
      {"tap AI error", true, []() -> inference::VisualCheckResponse { throw Error("The backend is unavailable."); },
       MemoryValidationVerdict::skipped, "The backend is unavailable.", Memory::unchanged},
      {"list confirmed, inconclusive ignored", false,
       [] { return inference::VisualCheckResponse{.boolValue = true, .reasoning = "the list", .inconclusive = true}; },
       MemoryValidationVerdict::valid, "the list", Memory::validated},
      {"list rejected", false,
       [] { return inference::VisualCheckResponse{.boolValue = false, .reasoning = "the header"}; },
       MemoryValidationVerdict::invalid, "the header", Memory::deleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A key of its own for each row keeps the record of one case from being found by the next,
    // which matters for rows that expect the record to be deleted.
    const std::string key = std::string(c.tapKind ? "tap-" : "list-") + c.name;
    c.tapKind ? rememberTap(key) : rememberList(key);
    check.answer = c.answer;
    Outcome outcome;
    c.tapKind ? tap(key, outcome) : list(key, outcome);
    settle();
    ASSERT_EQ(outcome.finished.size(), 1u);
    EXPECT_EQ(outcome.finished[0], std::pair(c.verdict, c.reason));
    // Only the tap check permits an inconclusive answer. This is the other half of the list row
    // above, where the flag comes back set and is ignored in favour of boolValue.
    EXPECT_EQ(check.calls.back().allowInconclusive, c.tapKind);
    // Two levels of optional keep three outcomes apart: the outer one is empty when no record
    // exists, and the inner one is the record's own flag, which may be unset. Flattening them
    // would make a deleted record look like one that was never judged.
    const auto validated = [&]() -> std::optional<std::optional<bool>> {
      if (c.tapKind) {
        const auto record = store().loadAction(key, kDevice.width, kDevice.height);
        if (!record) return std::nullopt;
        return std::make_optional(record->validated);
      }
      const auto record = store().loadScrollBounds(key, kDevice.width, kDevice.height);
      if (!record) return std::nullopt;
      return std::make_optional(record->validated);
    }();
    switch (c.memory) {
      case Memory::validated:
        ASSERT_TRUE(validated);
        EXPECT_EQ(*validated, std::optional<bool>(true));
        break;
      case Memory::deleted: EXPECT_FALSE(validated); break;
      case Memory::unchanged:
        ASSERT_TRUE(validated);
        // Either an unset flag or false is accepted, because the point is only that an undecided
        // check must not confirm the record.
        EXPECT_NE(*validated, std::optional<bool>(true));
        break;
    }
  }
}

TEST_F(MemoryValidation, PromptsGoOutVerbatimWithTheBandOrTheWholeScreen) {
  Outcome outcome;
  tap("save", outcome, nullptr, "the Save button");
  list("settings", outcome, "settings list");
  settle();
  ASSERT_EQ(check.calls.size(), 2u);
  // Completion order of two threads is free; find each call by its image.
  const auto& band = check.calls[0].height == 300 ? check.calls[0] : check.calls[1];
  const auto& whole = check.calls[0].height == 300 ? check.calls[1] : check.calls[0];
  EXPECT_EQ(band.promptHash, kTapPromptSaveHash);
  EXPECT_EQ(band.width, 540);
  EXPECT_EQ(whole.promptHash, kScrollPromptSettingsHash);
  EXPECT_EQ(whole.height, 1200);
}

TEST_F(MemoryValidation, ARecordWrittenAnewMeanwhileIsLeftAloneButTheVerdictIsStillDelivered) {
  rememberTap("k");
  check.answer = [] { return inference::VisualCheckResponse{.boolValue = false, .reasoning = "wrong"}; };
  check.close();
  Outcome outcome;
  tap("k", outcome);
  check.awaitCalls(1);
  // Moves the test's clock on, so the record written next carries a later recordedAt than the one
  // the running check was asked about. The verdict is a rejection on purpose: applied to the new
  // record, it would delete it.
  world.clock.sleepFor(std::chrono::seconds(5), {});
  rememberTap("k");  // a new resolution of the same target
  check.release();
  settle();
  EXPECT_EQ(outcome.finished.at(0).first, MemoryValidationVerdict::invalid);
  EXPECT_TRUE(store().loadAction("k", kDevice.width, kDevice.height));

  // No record at either read: the verdict is applied to nothing and delivered.
  check.answer = [] { return inference::VisualCheckResponse{.boolValue = true}; };
  Outcome missing;
  tap("never-stored", missing);
  settle();
  EXPECT_EQ(missing.finished.at(0).first, MemoryValidationVerdict::valid);
  EXPECT_FALSE(store().loadAction("never-stored", kDevice.width, kDevice.height));
}

// A verdict is applied on the engine's strand, at its drain: until then memory and the caller
// have heard nothing, however far the check's own thread got. The engine meanwhile switches its
// project on and off on its strand; the race detector sees any read of the store's folder from
// the check's thread.
TEST_F(MemoryValidation, AVerdictReachesMemoryOnlyAtTheEnginesDrain) {
  const auto project = world.home.root() / "Projects" / "Shop";
  rememberTap("k");
  check.answer = [] { return inference::VisualCheckResponse{.boolValue = false, .reasoning = "a gap"}; };
  check.close();
  Outcome outcome;
  tap("k", outcome);
  check.awaitCalls(1);
  // Even rounds select the project and odd rounds clear the folder. The last round, 1999, is odd
  // and leaves the store without a folder, which is why the project is configured once more before
  // the record is looked up.
  for (int i = 0; i < 2000; ++i) {
    if (i == 10) check.release();  // the verdict comes back while the loop goes on
    if (i % 2) {
      store().setMemoryBaseURL(std::nullopt);  // between projects
    } else {
      engine->configureProjectDirectory(project);
    }
  }
  engine->configureProjectDirectory(project);
  validator.waitUntilHandedOver();
  // The verdict is waiting in the inbox at this point, and nothing may show it yet: the record
  // exists, no completion was called and the key still counts as in flight. A rejection is used
  // because its effect, a missing record, is easy to see.
  EXPECT_TRUE(store().loadAction("k", kDevice.width, kDevice.height));
  EXPECT_TRUE(outcome.finished.empty());
  EXPECT_EQ(validator.inFlight(), (std::set<std::string>{"k"}));

  engine->inbox().drain();
  EXPECT_FALSE(store().loadAction("k", kDevice.width, kDevice.height));
  ASSERT_EQ(outcome.finished.size(), 1u);
  EXPECT_EQ(outcome.finished[0], std::pair(MemoryValidationVerdict::invalid, std::string("a gap")));
  EXPECT_TRUE(validator.inFlight().empty());
  // Must come after the drain. Called earlier it would block for good, since the drain it waits
  // for is this thread's own work.
  validator.waitUntilIdle();
}

TEST_F(MemoryValidation, AVerdictAfterItsEngineWentAwayTouchesNoMemory) {
  rememberTap("k");
  // The path is asked for while the store still exists. Once the engine is gone the file itself is
  // the only evidence left of whether the record was touched.
  const auto file = store().actionFileURL("k", VisualBrainService::aspectBucket(kDevice.width, kDevice.height));
  check.answer = [] { return inference::VisualCheckResponse{.boolValue = false}; };
  check.close();
  Outcome outcome;
  tap("k", outcome);
  check.awaitCalls(1);
  // The engine goes while the check is held at the gate, so the verdict is certain to come back to
  // a store that no longer exists. Releasing first would leave it to chance which of the two
  // happens.
  engine.reset();
  check.release();
  // Waiting until idle is allowed here although nothing drains: a check whose store is gone counts
  // as finished without a strand. The rejection is still delivered to the caller.
  validator.waitUntilIdle();
  EXPECT_EQ(outcome.finished.at(0).first, MemoryValidationVerdict::invalid);
  ASSERT_TRUE(file);
  EXPECT_TRUE(fs::exists(*file));
}

// The whole road on the stand-in device: the tap's text match records it, the engine hands the
// record to the validator, whose default runner asks the loopback backend.
using rig::kHeight;
using rig::kWidth;

json signInScreens() {
  Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back({.text = "Welcome back", .frame = {60, 180, 420, 90}, .fontSize = 44});
  screen.elements.push_back({.text = "Sign in",
                             .frame = {90, 700, 360, 100},
                             .shape = testing::ElementShape::roundedRectangle,
                             .fill = {30, 90, 200},
                             .textColor = {255, 255, 255},
                             .fontSize = 40});
  // An object with one member, whose name "main" is the screen that SetUp() starts the device on.
  // The two must be changed together.
  return {{"main", testing::android::scenarioScreen(screen)}};
}

struct ValidatedTaps : ::testing::Test, rig::DeviceWorld {
  std::shared_ptr<MemoryValidationService> service;
  std::mutex mutex;
  std::vector<json> checks;  // the params of each visual check
  std::vector<std::pair<int, int>> imageSizes;
  std::optional<bool> verdict = true;  // nothing: inconclusive

  void SetUp() override {
    service = std::make_shared<MemoryValidationService>(MemoryValidationService::defaultRunner(ai.client));
    validator = service;
    start(signInScreens(), "main", kWidth, kHeight);
    ai.stand.respond("visualCheck", [this](const InferenceBackend::PromptRequest& prompt) {
      std::lock_guard lock(mutex);
      checks.push_back(prompt.params);
      // A request with a missing or unreadable image is recorded as 0 by 0, so it fails the size
      // check of the test instead of stopping the responder.
      auto image = prompt.image ? vision::ImageUtils::imageFromData(*prompt.image) : std::nullopt;
      imageSizes.emplace_back(image ? image->pixelWidth() : 0, image ? image->pixelHeight() : 0);
      // With no verdict set, the answer carries boolValue false next to the inconclusive flag. If
      // the flag were overlooked, the record would be deleted, and the test that expects it to
      // survive would notice.
      json answer{{"boolValue", verdict.value_or(false)}, {"reasoning", "the brackets frame Sign in"}};
      if (!verdict) answer["inconclusive"] = true;
      return InferenceBackend::answer(answer.dump());
    });
    engine->update(&ActiveRun::currentTestRunId, base::Uuid::random());
  }
  // The responder uses this fixture's members, which are destroyed before the device world that
  // holds it. Waiting here ensures that no visual check is still being answered when they go.
  // Verdicts already handed over are not drained.
  void TearDown() override { service->waitUntilHandedOver(); }
  // The verdict and its bookkeeping reach the engine through its inbox.
  void settle() {
    service->waitUntilHandedOver();
    engine->inbox().drain();
    main->runDue();
  }
  std::optional<BrainMemorizedAction> memory() {
    return engine->visualBrain().loadAction(VisualBrainService::actionMemoryKey(BrainActionType::tap, "Sign in"),
                                            kWidth, kHeight);
  }
};

TEST_F(ValidatedTaps, AConfirmedTapIsValidatedOnDiskAndNeverCheckedAgain) {
  ASSERT_TRUE(
      onEngine([&] { return engine->tap().analyzeTapTarget("Sign in", core::RegionOfInterest::all, 1, true, false); }));
  settle();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(base::sha256Hex(checks[0].value("assertion", "")), kTapPromptSignInHash);
  EXPECT_EQ(checks[0].value("allowInconclusive", false), true);
  EXPECT_FALSE(checks[0].contains("reportValue"));
  // The backend receives the full-width band of 300 pixels, not the whole screenshot, which
  // confirms that the annotated image survives the trip through the client.
  EXPECT_EQ(imageSizes[0], std::pair(kWidth, 300));
  ASSERT_TRUE(memory());
  EXPECT_EQ(memory()->validated, true);
  // Equals the 1 passed to analyzeTapTarget() above: a confirmed check moves this number up to the
  // tap it confirmed.
  EXPECT_EQ(engine->activeRun().highestValidatedTapSequence, 1);

  // Replays of a validated tap ask nothing.
  android.clearLog(serial);
  ASSERT_TRUE(onEngine([&] { return engine->tap().tapFromMemory("Sign in", 1); }));
  settle();
  // The log was cleared just before the replay, so this counts the replay's tap alone. The AI
  // count was not reset, and staying at one shows that neither finding the text nor replaying the
  // record asked for anything beyond the first check.
  EXPECT_EQ(taps().size(), 1u);
  EXPECT_EQ(aiCalls(), 1u);
  EXPECT_TRUE(bookkeepingOf(*engine).takeRejectedTaps(engine->activeRun().highestValidatedTapSequence).empty());
}

TEST_F(ValidatedTaps, ARejectedReplayDeletesTheMemoryAndWaitsForTheNextStep) {
  verdict = std::nullopt;  // the first check cannot judge: the record stays unconfirmed
  ASSERT_TRUE(
      onEngine([&] { return engine->tap().analyzeTapTarget("Sign in", core::RegionOfInterest::all, 1, true, false); }));
  settle();
  ASSERT_TRUE(memory());
  // The record must survive the undecided check without being confirmed. That is what makes the
  // replay below ask again and brings the number of checks to two.
  EXPECT_NE(memory()->validated, true);
  EXPECT_TRUE(bookkeepingOf(*engine).takeRejectedTaps(engine->activeRun().highestValidatedTapSequence).empty());

  verdict = false;
  ASSERT_TRUE(onEngine([&] { return engine->tap().tapFromMemory("Sign in", 1); }));
  settle();
  EXPECT_EQ(checks.size(), 2u);
  EXPECT_FALSE(memory());
  // Test execution takes the rejection before the next step, reports it and goes on.
  const auto rejected = bookkeepingOf(*engine).takeRejectedTaps(engine->activeRun().highestValidatedTapSequence);
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_FALSE(rejected[0].key.empty());
}

}  // namespace
}  // namespace quarnel::automation
