// The drag engine's test world: the stand-in Android device showing a volume slider, the
// loopback inference stand-in answering the drag prompts, and an engine with a real adb
// injector, a counting active-target check, the AI drag brain and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/drag/drag_brain.hpp"
#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/model/action_interactions.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/android/standin_slider.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::automation::drag_test {

using nlohmann::json;
using testing::InferenceBackend;
using rig::CountingCoordinator;
using rig::NoText;
using rig::RecordingClock;

// A brain that answers from a list, for the loop and the step around it.
class ScriptedBrain final : public DragBrain {
 public:
  std::vector<std::optional<DragStepDecision>> steps;
  std::optional<DragTargetDecision> target;
  std::vector<DragStepObservation> seen;
  std::optional<DragTargetDecision> resolveTarget(const DragTargetObservation&, const base::CancellationToken&) override {
    return target;
  }
  std::optional<DragStepDecision> decideStep(const DragStepObservation& observation,
                                             const base::CancellationToken&) override {
    seen.push_back(observation);
    if (seen.size() > steps.size()) return std::nullopt;
    return steps[seen.size() - 1];
  }
};

// Lets the calls of a prompt through in pairs: each waits until its partner has arrived too, so
// two requests in flight at once meet and a lone one would time out.
class PairGate {
 public:
  // The number of this call, from 1; false in `met` when the partner never came.
  int enter(bool* met) {
    std::unique_lock lock(mutex_);
    const int number = ++arrived_;
    const int needed = (number + 1) / 2 * 2;
    *met = changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= needed; });
    changed_.notify_all();
    return number;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

constexpr int kWidth = 540, kHeight = 1200;
// The slider spans the screen's width at y 600..620; its handle is a 60-pixel disc.
constexpr double kSliderY = 610.0 / kHeight;

inline json sliderScreen(double startValue) {
  json screen{{"background", {245, 245, 245}},
              {"elements", json::array({{{"id", "title"},
                                         {"text", "Sound"},
                                         {"rect", {20, 80, 500, 80}},
                                         {"fontSize", 48},
                                         {"textColor", {20, 20, 20}}}})},
              {"sliders",
               json::array({{{"id", "volume"},
                             {"track", {0, 600, kWidth, 20}},
                             {"value", startValue},
                             {"handleSize", 60},
                             {"label", {{"rect", {70, 480, 400, 70}}, {"prefix", "Volume "}, {"fontSize", 40}}}}})}};
  return screen;
}

// The box the AI reports around the handle at a value.
inline std::string handleBox(double value) {
  const double x = value / 100 * kWidth;
  return json{{"x", (x - 30) / kWidth}, {"y", 580.0 / kHeight}, {"width", 60.0 / kWidth}, {"height", 60.0 / kHeight},
              {"confidence", "high"}, {"reasoning", "the blue disc on the track"}}
      .dump();
}

// The box the AI reports around the whole track of the slider.
inline std::string trackBox() {
  return json{{"x", 0.0}, {"y", 600.0 / kHeight}, {"width", 1.0}, {"height", 20.0 / kHeight},
              {"confidence", "high"}, {"reasoning", "the grey bar"}}
      .dump();
}

// Whether a box request asks for the track a handle slides along rather than a handle.
inline bool asksForTrack(const nlohmann::json& params) {
  return params.value("what", std::string()).rfind("the whole track of ", 0) == 0;
}

struct DragWorld : ::testing::Test {
  inference::test::InferenceFixture inference;
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();
  RecordingClock clock;
  base::ManualClock deviceClock;
  platform::ProcessRunner runner;
  platform::DelayConfiguration delays;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  platform::PlatformCommandRouter router{runner, delays, deviceClock};
  std::shared_ptr<injection::ADBEventInjector> injector =
      std::make_shared<injection::ADBEventInjector>(runner, delays, deviceClock, router);
  CountingCoordinator* coordinator = nullptr;
  ScriptedBrain* scripted = nullptr;  // set when the engine runs a scripted brain
  std::unique_ptr<AutomationCommandCenter> engine;
  std::unique_ptr<DragEngine> drags;
  std::string serial;
  bool escape = false;
  std::mutex eventsMutex;
  std::vector<std::string> events;  // the prompts the backend saw, in order
  rig::EngineStrand strand;          // last, so that it stops before what its work uses

  // The stand-in shows `screen`, or the full-width volume slider at `startValue`.
  void start(double startValue = 10, bool scriptedBrain = false, bool withScreenshots = true,
             const std::optional<json>& screen = std::nullopt) {
    const auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
    json scenario{{"width", kWidth}, {"height", kHeight}, {"start", "sound"},
                  {"screens", {{"sound", screen ? *screen : sliderScreen(startValue)}}}};
    android.defineAVD(avd, {{"scenario", android.writeScenario(avd + ".json", scenario)}});
    serial = android.addRunningDevice(avd);
    router.currentPlatform = platform::TargetPlatform::android;
    injector->setIdentity(injection::InjectorIdentity::emulator(avd));
    injector->setBoundSerial(serial);
    ASSERT_TRUE(injector->bind());

    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.inference = inference.client;
    deps.metaTracker = inference.tracker;
    deps.recognizer = std::make_shared<NoText>();
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter&) {
      auto made = std::make_unique<CountingCoordinator>();
      coordinator = made.get();
      return made;
    };
    deps.makeDragBrain = [this, scriptedBrain](AutomationCommandCenter& owner) -> std::unique_ptr<DragBrain> {
      if (scriptedBrain) {
        auto made = std::make_unique<ScriptedBrain>();
        scripted = made.get();
        return made;
      }
      const auto platform = [] { return core::TargetPlatform::android; };
      return std::make_unique<AIAdaptiveDragBrain>(
          AIAdaptiveDragBrain::Dependencies{inference.client, platform, visualCheckCondition(owner)});
    };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    if (withScreenshots) engine->setRequestFreshScreenshot(testing::adbScreencapSource(runner, serial));
    engine->update(&ActiveRun::currentResolution, {kWidth, kHeight});
    ASSERT_NE(engine->activeTargetCoordinator(), nullptr);
    engine->dragBrain();  // made now, so that a scripted brain can be scripted
    drags = std::make_unique<DragEngine>(
        *engine, DragEngine::Dependencies{inference.client, [] { return core::TargetPlatform::android; },
                                          [this] { return escape; }});
    android.clearLog(serial);
  }

  // Runs engine work on the engine's worker while the main loop runs here, as the app does.
  template <class F>
  auto onEngine(F work) {
    // Every screenshot and AI request of a loop runs a program or a loopback exchange.
    return strand.run(*main, work, std::chrono::seconds(240),
                      [] { ADD_FAILURE() << "the engine's work did not finish within 240 s"; });
  }

  void note(const std::string& event) {
    std::lock_guard lock(eventsMutex);
    events.push_back(event);
  }
  std::vector<std::string> seenEvents() {
    std::lock_guard lock(eventsMutex);
    return events;
  }

  double sliderValue() {
    auto device = android.deviceState(serial);
    auto scenario = testing::android::scenarioOf(device);
    return *testing::android::sliderValue(device, *testing::android::currentScreen(scenario, device), "volume");
  }

  // The rows of the screen's reorderable list in their order now.
  std::vector<std::string> listOrder() {
    auto device = android.deviceState(serial);
    auto scenario = testing::android::scenarioOf(device);
    return testing::android::listOrder(device, *testing::android::currentScreen(scenario, device), "groceries")
        .value_or(std::vector<std::string>{});
  }

  // The label as the device draws it now.
  std::string volumeLabel() {
    testing::android::StateLock lock;
    auto drawn = testing::android::takeScreencap(serial);
    for (const auto& element : drawn.elements)
      if (element.text.rfind("Volume ", 0) == 0) return element.text;
    return "";
  }

  std::vector<std::vector<std::string>> swipes() {
    std::vector<std::vector<std::string>> found;
    for (auto& command : android.shellCommands(serial))
      if (command.size() >= 2 && command[0] == "input" && command[1] == "swipe") found.push_back(command);
    return found;
  }

  // The AI finds no box for anything it is asked about.
  void noBoxes() {
    inference.stand.respond("boundingBoxLocalization", [this](const auto&) {
      note("box none");
      return InferenceBackend::answer(R"({"x":0,"y":0,"width":0,"height":0,"confidence":"none"})");
    });
  }

  static std::shared_ptr<model::DragInteraction> autoStep(std::string what, std::string to, std::string until = "") {
    auto step = std::make_shared<model::DragInteraction>();
    step->setMode(core::DragMode::auto_);
    step->setWhat(std::move(what));
    step->setToDescription(std::move(to));
    step->setUntil(std::move(until));
    step->setRegionOfInterest(core::RegionOfInterest::all);
    return step;
  }
};

}  // namespace quarnel::automation::drag_test
