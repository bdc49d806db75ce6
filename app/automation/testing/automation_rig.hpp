// The automation tests' world: a command center over a temporary project, a manual main
// executor and a clock that records the pauses asked of it; on request a stand-in Android
// device behind the real adb injector and screencap, and the loopback inference backend behind
// the real inference client. Engine work that asks the AI runs on one long-lived worker while
// the test thread serves the main executor, as in the application.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/testing/engine_strand.hpp"
#include "app/inference/segmentation_client.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::automation::rig {

// No session writing tests with AI, for runs outside any authoring; or one, when `authoring`.
struct Authoring final : AuthoringActivity {
  bool isAuthoring() const override { return authoring.load(); }
  std::atomic<bool> authoring{false};
};
inline Authoring& noAuthoring() {
  static Authoring none;
  return none;
}

// Time that moves at once, and the pauses the engine asked for.
class RecordingClock final : public base::Clock {
 public:
  base::Date now() const override { return inner_.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(duration);
    }
    return inner_.sleepFor(duration, token);
  }
  std::vector<Duration> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  void forgetPauses() {
    std::lock_guard lock(mutex_);
    pauses_.clear();
  }

 private:
  base::ManualClock inner_{std::chrono::system_clock::from_time_t(1'800'000'000)};
  mutable std::mutex mutex_;
  std::vector<Duration> pauses_;
};

// For tests that do not look at recognition; an engine still needs a recogniser.
class NoText final : public vision::TextRecognizer {
 public:
  std::vector<vision::TextObservation> recognize(const vision::Image&) override { return {}; }
};

// The active target's check of the injector, counted from any thread; it refuses when told to.
// Only a whole test's start asks it to probe the device, so the probes are counted apart.
class CountingCoordinator final : public injection::ActiveTargetCoordination {
 public:
  std::atomic<int> validations{0};
  std::atomic<int> reachabilityProbes{0};
  std::optional<AutomationError> refusal;
  std::optional<platform::ActiveTarget> current() const override { return std::nullopt; }
  bool isActivating() const override { return false; }
  std::optional<platform::ActiveTarget> defaultTarget() override { return std::nullopt; }
  void activate(const platform::ActiveTarget&, double) override {}
  void deactivate() override {}
  void validateActiveInjector(injection::EventInjector&, bool probeReachability) override {
    if (probeReachability) ++reachabilityProbes;
    ++validations;
    if (refusal) throw *refusal;
  }
};

// Keeps every re-check asked for, with its callbacks, for the test to answer.
class RecordingValidation final : public TapMemoryValidation {
 public:
  std::vector<std::pair<std::string, base::NormalizedPoint>> scheduled;
  std::vector<std::pair<Started, Finished>> callbacks;  // in the order they were asked for
  std::vector<std::string> scrollKeys;
  std::set<std::string> inFlight;
  void validateTapMemory(const std::string& key, const std::string&, const ImagePtr& screenshot, VisualBrainService&,
                         const base::NormalizedPoint& point, const DeviceSize&, core::TargetPlatform, Started started,
                         Finished finished) override {
    EXPECT_TRUE(screenshot);
    scheduled.emplace_back(key, point);
    callbacks.emplace_back(std::move(started), std::move(finished));
  }
  void validateScrollListMemory(const std::string& key, const std::string&, const ImagePtr&, VisualBrainService&,
                                const base::NormalizedRect&, const DeviceSize&, core::TargetPlatform, Started started,
                                Finished finished) override {
    scrollKeys.push_back(key);
    inFlight.insert(key);
    callbacks.emplace_back(std::move(started), std::move(finished));
  }
  bool isValidating(const std::string& key) const override { return inFlight.count(key) > 0; }
};

class RecordingIndicators final : public CaptureHooks {
 public:
  std::vector<base::NormalizedRect> touches;
  void recordTouchIndicator(const base::NormalizedRect& rect) override { touches.push_back(rect); }
};

// An injector that injects nothing, with the safe area a test gives it.
class StubInjector : public injection::EventInjector {
 public:
  explicit StubInjector(injection::SafeAreaInsets insets = {}) : insets_(insets) {}
  injection::InjectorIdentity identity() const override { return injection::InjectorIdentity::emulator("Pixel"); }
  void tap(const base::NormalizedRect&) override {}
  void scroll(core::ScrollDirection, core::ScrollSpeed, bool, const base::NormalizedRect&, double) override {}
  void drag(const base::NormalizedPoint&, const base::NormalizedPoint&, double) override {}
  void type(const std::string&) override {}
  void simulateEnterKeyPress() override {}
  void clearFocusedText() override {}
  void hitBackspaceKey(int) override {}
  void goHome(bool) override {}
  void terminateTargetApp() override {}
  void terminateApp(const std::optional<std::string>&) override {}
  void launchApp(const std::string&) override {}
  void setTarget(const std::string&) override {}
  injection::SafeAreaInsets normalizedSafeAreaInsets() override { return insets_; }

 private:
  injection::SafeAreaInsets insets_;
};

// A stub injector that keeps the scrolls asked of it, and fails them when told.
class RecordingInjector final : public StubInjector {
 public:
  struct Scroll {
    core::ScrollDirection direction;
    core::ScrollSpeed speed;
    bool ladder;
    base::NormalizedRect region;
    double distance;
  };
  void scroll(core::ScrollDirection direction, core::ScrollSpeed speed, bool ladder,
              const base::NormalizedRect& region, double distance) override {
    if (failing) throw Error("adb: device offline");
    scrolls.push_back({direction, speed, ladder, region, distance});
    if (afterScroll) afterScroll();
  }

  std::vector<Scroll> scrolls;
  bool failing = false;
  std::function<void()> afterScroll;  // runs after each recorded scroll
};

inline const platform::ProcessRunner& processRunner() {
  static const platform::ProcessRunner runner;
  return runner;
}

inline ImagePtr sharedImage(vision::Image image) { return std::make_shared<const vision::Image>(std::move(image)); }

// The stand-in phone most device tests draw their screens for.
inline constexpr int kWidth = 540, kHeight = 1200;
// A world without a screen: the grids are made at the no-screen factor.
inline constexpr double kBackingScale = vision::ImageUtils::kNoScreenBackingScaleFactor;

// A remembered single tap on `target`, as the editor makes one.
inline model::ToolboxItemPtr tapStep(const std::string& target) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(target);
  interaction->setTitle("Tap");
  interaction->setTapCount(1);
  interaction->setMemoryEnabled(true);
  return model::ToolboxItem::make("TAP", interaction);
}

// Typing `text` into the focused field.
inline model::ToolboxItemPtr typingStep(const std::string& text) {
  auto input = std::make_shared<model::InputInteraction>();
  input->setPrompt(text);
  return model::ToolboxItem::make("INPUT", input);
}

// The engine alone: project, executor, clock.
struct EngineWorld {
  quarnel::testing::TemporaryHome home;
  std::shared_ptr<quarnel::testing::ManualExecutor> main = std::make_shared<quarnel::testing::ManualExecutor>();
  RecordingClock clock;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};

  // Recognition stays off unless a recogniser is given (empty: Tesseract).
  AutomationCommandCenter::Dependencies dependencies(
      std::shared_ptr<inference::InferenceClient> client = nullptr,
      std::shared_ptr<inference::InferenceMetaTracker> tracker = nullptr) {
    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.inference = std::move(client);
    deps.metaTracker = std::move(tracker);
    deps.recognizer = std::make_shared<NoText>();
    return deps;
  }
  std::unique_ptr<AutomationCommandCenter> make(std::shared_ptr<inference::InferenceClient> client = nullptr,
                                                std::shared_ptr<inference::InferenceMetaTracker> tracker = nullptr) {
    return std::make_unique<AutomationCommandCenter>(dependencies(std::move(client), std::move(tracker)));
  }

  // Runs `work` on the engine's worker while this thread serves the main executor; its result.
  template <class F>
  auto onEngine(F work) {
    // Real recognition under the sanitizers on a loaded machine takes its time; only a hang fails.
    return strand.run(*main, work, std::chrono::seconds(600),
                      [] { ADD_FAILURE() << "the engine's work did not finish within 600 s"; });
  }

  // Last, so that it stops first: its thread may still hold work that uses the members above.
  EngineStrand strand;
};

// The engine bound to a stand-in Android device through the real adb injector and screencap,
// with real Tesseract and the loopback inference backend.
struct DeviceWorld : EngineWorld {
  // Before the device: the fixture's own home would hide the stand-in's tools from adb lookup.
  inference::test::InferenceFixture ai;
  quarnel::testing::AndroidStandIn android;
  base::ManualClock deviceClock;  // the injector's own pauses are not the engine's
  platform::DelayConfiguration delays;
  platform::PlatformCommandRouter router{processRunner(), delays, deviceClock};
  std::shared_ptr<injection::ADBEventInjector> injector =
      std::make_shared<injection::ADBEventInjector>(processRunner(), delays, deviceClock, router);
  CountingCoordinator* coordinator = nullptr;
  std::shared_ptr<RecordingValidation> validation = std::make_shared<RecordingValidation>();
  // When set before start, the engine's re-checks go to it instead of `validation`.
  std::shared_ptr<TapMemoryValidation> validator;
  std::shared_ptr<RecordingIndicators> indicators = std::make_shared<RecordingIndicators>();
  // When set before start, the engine's capture hooks instead of `indicators`.
  std::shared_ptr<CaptureHooks> captureHooks;
  // When set before start, the engine's text recognition instead of the real or the blank one.
  std::shared_ptr<vision::TextRecognizer> recognizer;
  std::unique_ptr<AutomationCommandCenter> engine;
  std::string serial;
  std::filesystem::path project;
  int width = 0, height = 0;

  DeviceWorld() { ai.tracker->setMainExecutor(main); }

  // Boots a device showing `screens` (scenario screens by name), starting at `start`; `more`
  // adds scenario keys ("packages", "launcher", "urls").
  void start(nlohmann::json screens, const std::string& start, int screenWidth, int screenHeight,
             bool realRecognition = true, const nlohmann::json& more = nlohmann::json::object()) {
    width = screenWidth;
    height = screenHeight;
    const auto avd = quarnel::testing::AndroidStandIn::uniqueAVDName("Pixel");
    nlohmann::json scenario{{"width", width}, {"height", height}, {"start", start}, {"screens", std::move(screens)}};
    scenario.update(more);
    android.defineAVD(avd, {{"scenario", android.writeScenario(avd + ".json", scenario)}});
    serial = android.addRunningDevice(avd);
    router.currentPlatform = platform::TargetPlatform::android;
    injector->setIdentity(injection::InjectorIdentity::emulator(avd));
    injector->setBoundSerial(serial);
    ASSERT_TRUE(injector->bind());

    auto deps = dependencies(ai.client, ai.tracker);
    if (realRecognition) deps.recognizer = nullptr;
    if (recognizer) deps.recognizer = recognizer;
    deps.delays = &delays;
    deps.router = &router;
    deps.segmentation = segmentationClient();
    deps.tapMemoryValidation = validator ? validator : std::static_pointer_cast<TapMemoryValidation>(validation);
    deps.captureHooks = captureHooks ? captureHooks : std::static_pointer_cast<CaptureHooks>(indicators);
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter&) {
      auto made = std::make_unique<CountingCoordinator>();
      coordinator = made.get();
      return made;
    };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    engine->setRequestFreshScreenshot(quarnel::testing::adbScreencapSource(processRunner(), serial));
    engine->update(&ActiveRun::currentResolution, {double(width), double(height)});
    project = home.root() / "Projects" / "Shop";
    std::filesystem::create_directories(project);
    engine->configureProjectDirectory(project);
    ASSERT_NE(engine->activeTargetCoordinator(), nullptr);
    android.clearLog(serial);
  }

  // The backend's segmentation through the fixture's signed-in session.
  std::shared_ptr<inference::SegmentationClient> segmentationClient() {
    inference::SegmentationClient::Dependencies deps;
    deps.transport = ai.transport;
    deps.identityPoolClient = ai.client->dependencies().identityPoolClient;
    deps.refreshTokensCoalesced = ai.client->dependencies().refreshTokensCoalesced;
    deps.idToken = ai.client->dependencies().idToken;
    deps.clock = ai.clock;
    deps.costs = ai.ledger;
    return inference::SegmentationClient::create(std::move(deps));
  }

  // The taps in the device's log as (x, y) pixels.
  std::vector<std::pair<int, int>> taps() const {
    std::vector<std::pair<int, int>> found;
    for (auto& command : android.shellCommands(serial)) {
      if (command.size() == 4 && command[0] == "input" && command[1] == "tap") {
        found.emplace_back(std::stoi(command[2]), std::stoi(command[3]));
      }
    }
    return found;
  }

  // How many AI requests of the prompt type reached the backend ("" for all).
  std::size_t aiCalls(const std::string& promptType = "") const {
    std::size_t count = 0;
    for (const auto& request : ai.stand.functionRequests()) {
      if (promptType.empty() || request.body.find("\"promptType\":\"" + promptType + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  // The grid the tap pipeline builds for the region `all` of this PNG: the same vision steps
  // over the same image, so tests know the tile ids the AI is shown.
  std::vector<vision::GridTile> gridOf(const std::string& png) {
    vision::VisionService vision;
    auto image = vision::ImageUtils::imageFromData(png);
    EXPECT_TRUE(image);
    if (!image) return {};
    vision.detectEmbeddedImages(*image);
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines,
                          engine->screen().regionRect(core::RegionOfInterest::all));
    auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000, kBackingScale);
    return tiles.value_or(std::vector<vision::GridTile>{});
  }
  // The current screen as the device draws it.
  std::string screencapPng() {
    auto image = engine->screen().captureScreenshot();
    EXPECT_TRUE(image);
    return image ? *vision::ImageUtils::pngData(*image) : std::string();
  }
  // The id of the tile whose box holds the pixel; 0 for none.
  static std::int64_t tileAt(const std::vector<vision::GridTile>& tiles, double x, double y, int w, int h) {
    std::int64_t found = 0;
    double smallest = 2;
    for (const auto& tile : tiles) {
      const auto& box = tile.contour.boundingBox;
      const double nx = x / w, ny = y / h;
      if (nx >= box.minX() && nx <= box.maxX() && ny >= box.minY() && ny <= box.maxY() && box.area() < smallest) {
        smallest = box.area();
        found = tile.id;
      }
    }
    return found;
  }
};

}  // namespace quarnel::automation::rig
