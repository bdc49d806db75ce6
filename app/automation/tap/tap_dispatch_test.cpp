// The settle wait and the tap dispatch against the stand-in Android device: real screencaps
// through adb, real taps in the device's log, pauses on a manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using testing::AndroidStandIn;

// Kept at file level so that they outlive the fixtures whose router and injector are built from
// them.
const platform::ProcessRunner runner;
const platform::DelayConfiguration delays;

using rig::CountingCoordinator;
using rig::NoText;
using rig::RecordingClock;
using rig::RecordingValidation;

constexpr double kScale = 0.5;  // a 540 x 1200 login screen

// The login screen, and one whose button reads differently where the analysis chose it.
json loginScreens(const json& loginChange, const json& changedChange) {
  auto login = testing::android::scenarioScreen(testing::vision::loginScreen(kScale));
  auto changedScreen = testing::vision::loginScreen(kScale);
  // The button must be edited before the screen is turned into a scenario below. Its text, size,
  // alignment and shape all change, enough to bring the tile's similarity under the staleness
  // threshold.
  auto& button = changedScreen.elements[testing::vision::kLoginButtonElement];
  button.text = "Create a new account";
  button.fontSize = 20;
  button.alignment = testing::TextAlignment::leading;
  button.shape = testing::ElementShape::outlinedRectangle;
  auto changed = testing::android::scenarioScreen(changedScreen);
  // A change such as count 1, goTo changed lets one screencap show this screen and moves the
  // device to the named one for the next. Null keeps the screen as it is.
  if (!loginChange.is_null()) login["afterScreencaps"] = loginChange;
  if (!changedChange.is_null()) changed["afterScreencaps"] = changedChange;
  return {{"login", login}, {"changed", changed}};
}

vision::GridTile loginButtonTile() {
  vision::GridTile tile;
  tile.id = 4;
  // Pixels of the full 1080 x 2400 screen turned into fractions, so the box also fits the
  // half-size device. Its centre is (90 + 450) / 1080 = 0.5 across and (1060 + 80) / 2400 = 0.475
  // down, the point most tests tap.
  tile.contour.boundingBox = {90.0 / 1080, 1060.0 / 2400, 900.0 / 1080, 160.0 / 2400};
  tile.contour.ocrResult = vision::OCRResult{tile.contour.boundingBox, "Log in", {}};
  return tile;
}

// Takes the centre, not the corner: (0.5, 0.475) gives a 0.02 square starting at (0.49, 0.465).
base::NormalizedRect tapRectAround(double x, double y) { return {x - 0.01, y - 0.01, 0.02, 0.02}; }

struct DeviceWorld : ::testing::Test {
  testing::TemporaryHome home;
  AndroidStandIn android;
  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();
  RecordingClock clock;
  base::ManualClock deviceClock;  // the injector's own pauses are not the engine's
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  platform::PlatformCommandRouter router{runner, delays, deviceClock};
  std::shared_ptr<injection::ADBEventInjector> injector =
      std::make_shared<injection::ADBEventInjector>(runner, delays, deviceClock, router);
  // Owned by the engine and set by the factory in start, so it is null before that and valid only
  // while that engine lives.
  CountingCoordinator* coordinator = nullptr;
  std::shared_ptr<RecordingValidation> validation = std::make_shared<RecordingValidation>();
  std::unique_ptr<AutomationCommandCenter> engine;
  std::string serial;
  fs::path project;

  // May run several times in one test. Each call adds a device under a new name and replaces the
  // engine, but the clock, the validation list and the home folder carry over, so a looping test
  // has to count from where it stood. It returns void because the ASSERT macros require it.
  void start(json screens) {
    const auto avd = AndroidStandIn::uniqueAVDName("Pixel");
    json scenario{{"width", 540}, {"height", 1200}, {"start", "login"}, {"screens", std::move(screens)}};
    android.defineAVD(avd, {{"scenario", android.writeScenario(avd + ".json", scenario)}});
    serial = android.addRunningDevice(avd);
    router.currentPlatform = platform::TargetPlatform::android;
    // Identity and serial are both set before bind, which has to succeed for taps to reach this
    // device.
    injector->setIdentity(injection::InjectorIdentity::emulator(avd));
    injector->setBoundSerial(serial);
    ASSERT_TRUE(injector->bind());

    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.recognizer = std::make_shared<NoText>();
    deps.tapMemoryValidation = validation;
    deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter&) {
      auto made = std::make_unique<CountingCoordinator>();
      // The raw pointer is taken before ownership passes to the engine, so that tests can read the
      // counters and set a refusal.
      coordinator = made.get();
      return made;
    };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    engine->setRequestFreshScreenshot(testing::adbScreencapSource(runner, serial));
    // Matches the scenario's size; the memory files are sorted by this aspect ratio.
    engine->update(&ActiveRun::currentResolution, {540, 1200});
    project = home.root() / "Projects" / "Shop";
    fs::create_directories(project);
    engine->configureProjectDirectory(project);
    // The tests use the coordinator pointer directly, so the setup fails here if the factory was
    // not called.
    ASSERT_NE(engine->activeTargetCoordinator(), nullptr);
    // Drops whatever the setup sent to the device, so the tests count only their own commands.
    android.clearLog(serial);
  }

  // The screenshot the analysis saw, then the one just before dispatch.
  ImagePtr analyseThenCapture() {
    // The order of these two captures drives the scripted screens: with a change after one
    // screencap, the analysis sees the login screen and the returned capture already sees the
    // changed one.
    engine->update(&TapDebug::tapAnalysisScreenshot, engine->screen().captureScreenshot());
    return engine->screen().captureScreenshot();
  }

  std::vector<std::vector<std::string>> taps() {
    std::vector<std::vector<std::string>> found;
    // Keeps only commands of exactly four words, input tap x y, with the coordinates still as text
    // in device pixels.
    for (auto& command : android.shellCommands(serial))
      if (command.size() == 4 && command[0] == "input" && command[1] == "tap") found.push_back(command);
    return found;
  }
};

using TapDispatch = DeviceWorld;

TEST_F(TapDispatch, AnUnchangedScreenIsTappedAtOnceRememberedAndLeftToSettle) {
  start(loginScreens(nullptr, nullptr));
  const auto before = analyseThenCapture();
  const auto tile = loginButtonTile();

  ASSERT_TRUE(engine->tap().dispatchTap(tile, tapRectAround(0.5, 0.475), "Log in", 1, true, before));

  // 0.5 of 540 is 270 and 0.475 of 1200 is 570.
  EXPECT_EQ(taps(), (std::vector<std::vector<std::string>>{{"input", "tap", "270", "570"}}));
  EXPECT_EQ(coordinator->validations, 1);
  EXPECT_EQ(coordinator->reachabilityProbes, 0);  // a step only looks at the injector
  // No staleness pause; the settle wait found three alike captures after two pauses.
  EXPECT_EQ(clock.pauses(), (std::vector<base::Clock::Duration>{milliseconds(250), milliseconds(250)}));
  // Two captures come from the helper and three from the settle wait, so the staleness check took
  // none of its own.
  EXPECT_EQ(android.screencaps(serial).size(), 2u + 3u);
  EXPECT_EQ(engine->status().currentAction, "Memory saved: 'Log in' at (50.0%, 47.5%) [Log in]");

  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  const auto remembered = engine->visualBrain().loadAction(key, 540, 1200);
  ASSERT_TRUE(remembered);
  const auto file = engine->visualBrain().actionFileURL(key, VisualBrainService::aspectBucket(540, 1200));
  ASSERT_TRUE(file);
  EXPECT_TRUE(fs::exists(*file));
  // The folder name follows the aspect ratio: 540 / 1200 = 0.45.
  EXPECT_EQ(file->parent_path().filename(), "ar045");
  // A tolerance is needed because the centre is worked out again from a corner and a size, which
  // can round in the last digits.
  EXPECT_NEAR(remembered->normalizedCoordinate.x, 0.5, 1e-12);
  EXPECT_NEAR(remembered->normalizedCoordinate.y, 0.475, 1e-12);
  EXPECT_EQ(remembered->contourBbox, tile.contour.boundingBox);
  EXPECT_EQ(remembered->ocrText, "Log in");
  EXPECT_EQ(remembered->deviceResolution, (DeviceSize{540, 1200}));
  EXPECT_TRUE(remembered->pHash);
  EXPECT_EQ(remembered->pHashBbox, tile.contour.boundingBox);
  EXPECT_TRUE(remembered->colorHash);
  // The recheck is only recorded by the test double, so the entry is still as dispatch stored it.
  EXPECT_FALSE(remembered->validated);
  ASSERT_EQ(validation->scheduled.size(), 1u);
  // The recheck gets the same key as the stored entry, which is how the two can be matched.
  EXPECT_EQ(validation->scheduled[0].first, key);
}

// The memory texts show the first 25 characters of the prompt: a character made of several
// bytes, or of a letter and its accent, is never split.
TEST_F(TapDispatch, TheMemoryTextsShowTheFirstTwentyFiveCharactersOfThePrompt) {
  start(loginScreens(nullptr, nullptr));
  const std::string accented = std::string(24, 'a') + "e\u0301";  // 25 characters, 27 bytes
  const std::string prompt = accented + " and the rest";
  const std::string seen = "'" + accented + "'";
  const auto before = analyseThenCapture();
  ASSERT_TRUE(engine->tap().dispatchTap(loginButtonTile(), tapRectAround(0.5, 0.475), prompt, 1, true, before));
  // Searching backwards from position 0 can only match at the start, so this is a prefix check;
  // the coordinates after it are left open.
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Memory saved: " + seen + " at (", 0), 0u)
      << *engine->status().currentAction;

  const std::string wide = "\u30ed\u30b0\u30a4\u30f3 " + std::string(23, 'b');  // 28 characters, 36 bytes
  // Nothing was stored under this prompt, so the lookup misses and reports it without tapping.
  EXPECT_FALSE(engine->tap().tapFromMemory(wide, 1));
  EXPECT_EQ(engine->status().currentAction,
            "Memory miss: '" + wide.substr(0, 12 + 1 + 20) + "' \u2014 running fresh detection");
}

// The tile's region at analysis, just before dispatch and 0.3 s later.
TEST_F(TapDispatch, AChangedRegionIsTappedOnlyWhileItIsStillMoving) {
  struct Case {
    const char* name;
    json loginChange, changedChange;
    bool tapped;
  };
  // In the first case the captures show login, changed, changed: the last two agree, so the tap is
  // dropped. In the second they show login, changed, login: the last two differ, so the tap is
  // sent.
  const Case cases[] = {
      {"changed and stayed", {{"count", 1}, {"goTo", "changed"}}, nullptr, false},
      {"one-frame flicker", {{"count", 1}, {"goTo", "changed"}}, {{"count", 1}, {"goTo", "login"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(loginScreens(c.loginChange, c.changedChange));
    const auto before = analyseThenCapture();
    // The clock is shared by all cases, so the pauses of this dispatch start at this index.
    const auto pausesBefore = clock.pauses().size();

    EXPECT_EQ(engine->tap().dispatchTap(loginButtonTile(), tapRectAround(0.5, 0.475), "Log in", 1, false, before),
              c.tapped);

    const auto pauses = clock.pauses();
    ASSERT_GT(pauses.size(), pausesBefore);
    // Both cases must take the staleness pause first; without it the first one would be the 250 ms
    // settle pause.
    EXPECT_EQ(pauses[pausesBefore], milliseconds(300));
    // Counts this case alone, since start has moved the serial to a new device with a cleared log.
    EXPECT_EQ(taps().size(), c.tapped ? 1u : 0u);
    if (!c.tapped) {
      EXPECT_EQ(engine->status().lastAnalysisResult,
                "Tap aborted: the screen changed under 'Log in' between analysis and dispatch \u2014 the decided "
                "coordinates were stale.");
      EXPECT_EQ(pauses.size(), pausesBefore + 1);  // no settle wait after an abort
      EXPECT_TRUE(validation->scheduled.empty());
    }
    // The list outlives the engine, so one case's recheck must not be left for the next.
    validation->scheduled.clear();
  }
}

TEST_F(TapDispatch, WithoutAnAnalysisScreenshotTheCheckIsSkipped) {
  // The device moves to the changed screen right after the only capture, yet no analysis
  // screenshot is set, so there is nothing to call stale.
  start(loginScreens({{"count", 1}, {"goTo", "changed"}}, nullptr));
  const auto before = engine->screen().captureScreenshot();
  ASSERT_TRUE(engine->tap().dispatchTap(loginButtonTile(), tapRectAround(0.5, 0.475), "Log in", 1, false, before));
  EXPECT_EQ(taps().size(), 1u);
  // The first pause is already the settle wait's, not the 300 ms of a second look.
  EXPECT_EQ(clock.pauses().front(), milliseconds(250));
}

TEST_F(TapDispatch, SendsEveryTapBackToBackEachAfterItsOwnInjectorCheckAndQueuesARecheckEvenWithoutMemory) {
  start(loginScreens(nullptr, nullptr));
  const auto before = analyseThenCapture();
  ASSERT_TRUE(engine->tap().dispatchTap(loginButtonTile(), tapRectAround(0.5, 0.475), "Log in", 2, false, before));
  EXPECT_EQ(taps().size(), 2u);
  // One check per tap, not one for the whole dispatch.
  EXPECT_EQ(coordinator->validations, 2);
  // The only status text dispatch writes here is the one for a saved memory, so with recording off
  // it stays empty.
  EXPECT_FALSE(engine->status().currentAction);
  EXPECT_FALSE(fs::exists(project / "visual_brain" / "actions"));
  // Nothing was stored, and the tap is checked again all the same.
  EXPECT_EQ(validation->scheduled.size(), 1u);
  // Both pauses belong to the settle wait, so the engine paused nowhere between the two taps.
  EXPECT_EQ(clock.pauses().size(), 2u);  // the settle wait still runs

  // None at all: nothing is sent, the rest still happens.
  ASSERT_TRUE(engine->tap().dispatchTap(loginButtonTile(), tapRectAround(0.5, 0.475), "Log in", 0, false, before));
  EXPECT_EQ(taps().size(), 2u);
  EXPECT_EQ(validation->scheduled.size(), 2u);
}

TEST_F(TapDispatch, ARefusedInjectorEndsTheDispatchBeforeAnyTap) {
  start(loginScreens(nullptr, nullptr));
  const auto before = analyseThenCapture();
  // The double throws this when the injector is checked, which comes before each tap. Two taps are
  // asked for, and the first check already ends the loop.
  coordinator->refusal = AutomationError::injectorMismatch("emulator Pixel", "unbound");
  try {
    engine->tap().dispatchTap(loginButtonTile(), tapRectAround(0.5, 0.475), "Log in", 2, true, before);
    FAIL() << "the refusal must pass through";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::injectorMismatch);
  }
  EXPECT_TRUE(taps().empty());
  // The exception also skips the recheck, which is queued only after the loop.
  EXPECT_TRUE(validation->scheduled.empty());
}

TEST_F(TapDispatch, RefusesToTapWithoutACaptureOrAtAPointThatIsNoNumber) {
  start(loginScreens(nullptr, nullptr));
  const auto before = analyseThenCapture();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    base::NormalizedRect rect;
    ImagePtr capture;
    const char* reason;
  };
  // The first case has a sound rectangle so that it gets past the number check and reaches the
  // capture check. The last one shows that the size has to be finite as well, not only the
  // position.
  const Case cases[] = {
      {"no capture", tapRectAround(0.5, 0.5), nullptr,
       "The device screen could not be captured before dispatching the tap."},
      {"NaN", {nan, 0.5, 0.02, 0.02}, before, "The tap point for 'Log in' is not a position on the screen."},
      {"infinite size", {0.5, 0.5, inf, 0.02}, before, "The tap point for 'Log in' is not a position on the screen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      engine->tap().dispatchTap(loginButtonTile(), c.rect, "Log in", 1, true, c.capture);
      ADD_FAILURE() << "must throw";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.kind(), AutomationError::Kind::evaluationUnavailable);
      EXPECT_EQ(error.first(), c.reason);
    }
  }
  EXPECT_TRUE(taps().empty());

  // A point off the screen is kept on it.
  engine->update(&TapDebug::tapAnalysisScreenshot, nullptr);
  ASSERT_TRUE(engine->tap().dispatchTap(loginButtonTile(), tapRectAround(1.7, -3), "Log in", 1, false, before));
  ASSERT_EQ(taps().size(), 1u);
  // The centre (1.7, -3) is clamped to (1, 0). Row 0 is exact, while the column is only bounded,
  // leaving open how the right edge is rounded to a pixel.
  EXPECT_LE(std::stoi(taps()[0][2]), 540);
  EXPECT_EQ(std::stoi(taps()[0][3]), 0);
}

// --- The settle wait on scripted frames -------------------------------------------------------

ImagePtr noise(int seed) {
  cv::Mat pixels(64, 64, CV_8UC4);
  // The seed alone decides the pixels: equal seeds give identical frames, different seeds give
  // unrelated noise. The scripts below rely on this to say which captures are alike.
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
  // The random fill covers all four channels, so alpha is set back to opaque.
  pixels.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
  return std::make_shared<const vision::Image>(vision::Image::fromPixels(pixels));
}

// Runs the settle wait without a device: frames come from a script and pauses are only recorded.
struct StableScreen : ::testing::Test {
  testing::TemporaryHome home;
  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();
  RecordingClock clock;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  std::unique_ptr<AutomationCommandCenter> engine;
  // Counts the captures and is also the position in the script, so a test that sets it to 0 starts
  // its frames from the beginning.
  int captures = 0;

  void SetUp() override {
    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.recognizer = std::make_shared<NoText>();
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
  }
  // Frames by seed; 0 is a failed capture; past the end the last one repeats.
  void show(std::vector<int> seeds) {
    std::vector<ImagePtr> frames;
    for (int seed : seeds) frames.push_back(seed == 0 ? nullptr : noise(seed));
    engine->setLatestScreenshot([this, frames] {
      // The index stops at the last frame, so a script of one frame can feed a wait of any length.
      // The script must not be empty.
      const auto index = std::min<std::size_t>(static_cast<std::size_t>(captures++), frames.size() - 1);
      return frames[index];
    });
  }
};

TEST_F(StableScreen, AttemptLimitFollowsTheTimeoutAndIgnoresNonsense) {
  // The limits fit the timeout divided by the 0.25 s pause, rounded and held between 3 and 240:
  // 0.875 gives 3.5 and so 4, 1.8 gives 7.2 and so 7. Three is the least because that many alike
  // captures are needed; negative and non-finite timeouts fall back to it.
  const std::pair<double, int> cases[] = {{0, 3},   {0.5, 3},  {0.875, 4}, {1.0, 4}, {1.8, 7}, {2.0, 8},
                                          {-4, 3},  {std::numeric_limits<double>::quiet_NaN(), 3},
                                          {std::numeric_limits<double>::infinity(), 3}, {1e12, 240}};
  for (const auto& [timeout, limit] : cases) EXPECT_EQ(ScreenRoad::stableScreenAttemptLimit(timeout), limit) << timeout;
}

TEST_F(StableScreen, ReturnsAfterThreeAlikeCapturesInARow) {
  struct Case {
    const char* name;
    std::vector<int> frames;
    int captures;
  };
  // The 1.8 s timeout used below allows 7 captures. A differing or failed capture starts the count
  // again: 1, 1, 0, 2, 2, 2 ends only at the sixth. The last two cases never reach three alike and
  // stop at the limit.
  const Case cases[] = {
      {"three identical", {1, 1, 1}, 3},
      {"a change, then three alike", {1, 1, 2, 2, 2}, 5},
      {"a failed capture breaks the chain", {1, 1, 0, 2, 2, 2}, 6},
      {"every capture different", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7},
      {"nothing to capture", {0}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    captures = 0;
    const auto pausesBefore = clock.pauses().size();
    show(c.frames);
    engine->screen().waitForStableScreen({0, 0, 1, 1}, 1.8);
    EXPECT_EQ(captures, c.captures);
    // One pause fewer than captures, since the wait pauses only between two captures and not after
    // the last.
    EXPECT_EQ(clock.pauses().size() - pausesBefore, static_cast<std::size_t>(c.captures - 1));
  }
}

TEST_F(StableScreen, AThinRegionFailsEveryCaptureAndCancellationEndsAtTheNextPause) {
  show({1});
  // On a 64-pixel frame this region is 0.0005 x 64 = 0.032 pixels wide. It counts as a failed
  // capture each time, so even identical frames run to the limit of 7.
  engine->screen().waitForStableScreen({0.2, 0.2, 0.0005, 0.5}, 1.8);
  EXPECT_EQ(captures, 7);

  captures = 0;
  base::CancellationToken token;
  // Cancelled before the wait begins: the first capture is still taken, and the pause after it
  // ends the wait.
  token.cancel();
  engine->screen().waitForStableScreen({0, 0, 1, 1}, 1.8, token);
  EXPECT_EQ(captures, 1);
}

}  // namespace
}  // namespace quarnel::automation
