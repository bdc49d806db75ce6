// The tap road's steps against the stand-in Android device (rendered 1080 x 2400 screens read by
// real Tesseract and OpenCV) and the loopback inference backend, in one run: a raw injected tap,
// one screenshot, a memory-hit tap, the text fast path, the AI tile path and a direct hit, each
// with the AI calls it made; and the tile grid of one screenshot against the memory match of
// the same screenshot. Engine pauses go to a manual clock, so the figures are work, not waits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "bench/automation_bench_world.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InferenceBackend;

constexpr int kWidth = quarnel::bench::kScreenWidth, kHeight = quarnel::bench::kScreenHeight;

void addIcon(testing::Screen& screen, int x, int y, testing::ElementShape glyph) {
  screen.elements.push_back({.text = "", .frame = {x, y, 120, 120}, .shape = testing::ElementShape::roundedRectangle,
                             .fill = {0, 110, 90}});
  screen.elements.push_back({.text = "", .frame = {x + 24, y + 24, 72, 72}, .shape = glyph, .fill = {255, 255, 255}});
}

// A row of like icons under a title; the ring is the third.
testing::Screen toolbar() {
  testing::Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back({.text = "Choose a tool", .frame = {80, 240, 920, 140}, .fontSize = 72});
  const testing::ElementShape glyphs[] = {testing::ElementShape::plusIcon, testing::ElementShape::starIcon,
                                          testing::ElementShape::ringIcon, testing::ElementShape::triangleIcon};
  for (int i = 0; i < 4; ++i) addIcon(screen, 120 + i * 240, 800, glyphs[i]);
  return screen;
}

// A settings list whose section header carries the word of one row, in capitals and with more
// words: the exact row label must still take the text fast path.
testing::Screen settingsUnderAHeader() {
  testing::Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back({.text = "SETTINGS AND PRIVACY", .frame = {60, 160, 960, 120}, .fontSize = 60,
                             .bold = true, .alignment = testing::TextAlignment::leading});
  int y = 340;
  for (const char* label : {"Profile", "Settings", "Notifications", "Display", "Storage", "Help"}) {
    screen.elements.push_back({.text = label, .frame = {60, y, 960, 160}, .shape = testing::ElementShape::outlinedRectangle,
                               .fill = {170, 170, 170}, .fontSize = 68, .alignment = testing::TextAlignment::leading,
                               .padding = 48});
    y += 220;
  }
  return screen;
}

std::string box(const base::NormalizedRect& r) {
  return json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}.dump();
}

// The engine on a stand-in device, signed in to the loopback backend.
struct World : quarnel::bench::EngineWorld {
  std::string loginSerial, toolbarSerial, settingsSerial;
  base::NormalizedRect ringBox;
  std::int64_t ringId = 0;

  World() : EngineWorld("tap-bench") {
    loginSerial = boot("login", testing::vision::loginScreen(1.0));
    toolbarSerial = boot("toolbar", toolbar());
    settingsSerial = boot("settings", settingsUnderAHeader());
    use(toolbarSerial);
    findRing();
  }

  // The ring icon's tile as the engine numbers it: the same grid over the same screenshot.
  void findRing() {
    const auto image = engine->screen().captureScreenshot();
    if (!image) throw std::runtime_error("the stand-in device gives no screenshot");
    const auto png = *vision::ImageUtils::pngData(*image);
    vision::VisionService vision;
    vision.detectEmbeddedImages(*image);
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines,
                          engine->screen().regionRect(core::RegionOfInterest::all));
    auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000,
                                                          vision::ImageUtils::kNoScreenBackingScaleFactor);
    const double x = (120 + 2 * 240 + 60.0) / kWidth, y = (800 + 60.0) / kHeight;
    double smallest = 2;
    for (const auto& tile : tiles.value_or(std::vector<vision::GridTile>{})) {
      const auto& b = tile.contour.boundingBox;
      if (x >= b.minX() && x <= b.maxX() && y >= b.minY() && y <= b.maxY() && b.area() < smallest) {
        smallest = b.area();
        ringId = tile.id;
        ringBox = b;
      }
    }
    if (ringId == 0) throw std::runtime_error("no tile holds the ring icon");
  }
};

World& world() {
  static World instance;
  return instance;
}

// The AI answers as the stand-in does unscripted, whatever a case before scripted: the ring's
// tile id answered on the login screen names another tile there (its title), which was tapped
// as "Log in" and remembered.
void unscriptAI(World& w) {
  w.stand->script("itemIdentification", {});
  w.stand->script("touchTargetTriangulation", {});
}

// Records the tap on "Log in" that the memory cases replay; an error unless the one tap it
// injected landed on the button.
std::optional<std::string> rememberLogIn(World& w) {
  w.use(w.loginSerial);
  unscriptAI(w);
  w.forgetMemory();
  w.android->clearLog(w.loginSerial);
  if (!w.onEngine(
          [&] { return w.engine->tap().analyzeTapTarget("Log in", core::RegionOfInterest::all, 1, true, false); }))
    return "\"Log in\" was not tapped, so nothing was remembered";
  const auto button = testing::vision::loginScreen(1.0).elements[testing::vision::kLoginButtonElement].frame;
  int taps = 0;
  for (const auto& command : w.android->shellCommands(w.loginSerial)) {
    if (command.size() != 4 || command[0] != "input" || command[1] != "tap") continue;
    ++taps;
    const int x = std::stoi(command[2]), y = std::stoi(command[3]);
    if (x < button.x || x > button.x + button.width || y < button.y || y > button.y + button.height)
      return "\"Log in\" was tapped off its button, at (" + command[2] + ", " + command[3] + ")";
  }
  if (taps != 1) return "\"Log in\" was tapped " + std::to_string(taps) + " times";
  return std::nullopt;
}

// Times `step` with the AI requests it made per iteration.
template <class Step>
void measure(benchmark::State& state, Step step) {
  auto& w = world();
  const auto before = w.aiCalls();
  for (auto _ : state) {
    if (!step(w)) state.SkipWithError("the step did not tap");
  }
  state.counters["ai_calls"] = benchmark::Counter(double(w.aiCalls() - before), benchmark::Counter::kAvgIterations);
}

void BM_RawInjectedTap(benchmark::State& state) {
  world().use(world().loginSerial);
  measure(state, [](World& w) {
    w.injector->tap({0.49, 0.49, 0.02, 0.02});
    return true;
  });
}
BENCHMARK(BM_RawInjectedTap)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_OneScreenshot(benchmark::State& state) {
  world().use(world().loginSerial);
  measure(state, [](World& w) { return w.engine->screen().captureScreenshot() != nullptr; });
}
BENCHMARK(BM_OneScreenshot)->Unit(benchmark::kMillisecond)->Iterations(30);

// The remembered point: one capture, the crop hashes and region text of the record, one tap and
// the settle wait.
void BM_MemoryHitTap(benchmark::State& state) {
  auto& w = world();
  if (auto wrong = rememberLogIn(w)) return state.SkipWithError(wrong->c_str());
  measure(state, [](World& w) { return w.onEngine([&] { return w.engine->tap().tapFromMemory("Log in", 1); }); });
}
BENCHMARK(BM_MemoryHitTap)->Unit(benchmark::kMillisecond)->Iterations(10);

// The memory hit's own cost: the recall (one capture, crop hashes, region text) and the injected
// tap, without the settle wait that follows every dispatched tap, remembered or not. This is the
// figure to hold against a raw tap plus one screenshot.
void BM_MemoryHitRecallAndTap(benchmark::State& state) {
  auto& w = world();
  if (auto wrong = rememberLogIn(w)) return state.SkipWithError(wrong->c_str());
  const auto key = quarnel::automation::VisualBrainService::actionMemoryKey(quarnel::automation::BrainActionType::tap,
                                                                             "Log in");
  measure(state, [&](World& w) {
    return w.onEngine([&] {
      const auto point = w.engine->tap().recallTapMemory(key, "Log in");
      if (!point) return false;
      w.injector->tap({point->x - 0.01, point->y - 0.01, 0.02, 0.02});
      return true;
    });
  });
}
BENCHMARK(BM_MemoryHitRecallAndTap)->Unit(benchmark::kMillisecond)->Iterations(10);

// The settle wait alone on a screen that does not change: what every dispatched tap adds.
void BM_SettleWaitOnAStillScreen(benchmark::State& state) {
  world().use(world().loginSerial);
  measure(state, [](World& w) {
    return w.onEngine([&] {
      w.engine->screen().waitForStableScreen({0, 0, 1, 1},
                                             quarnel::automation::AutomationCommandCenter::kDispatchSettleTimeout);
      return true;
    });
  });
}
BENCHMARK(BM_SettleWaitOnAStillScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Visible text: grid, OCR exact match, refinement and dispatch; no AI request.
void BM_TextFastPathTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  unscriptAI(w);
  measure(state, [](World& w) {
    return w.onEngine(
        [&] { return w.engine->tap().analyzeTapTarget("Log in", core::RegionOfInterest::all, 1, false, false); });
  });
}
BENCHMARK(BM_TextFastPathTap)->Unit(benchmark::kMillisecond)->Iterations(5);

// An exact row label on a screen whose header contains the same word: the text fast path as on
// a plain screen, no AI request (the goal is 0 AI calls a step).
void BM_TextFastPathTapUnderADistractingHeader(benchmark::State& state) {
  auto& w = world();
  w.use(w.settingsSerial);
  unscriptAI(w);
  measure(state, [](World& w) {
    return w.onEngine(
        [&] { return w.engine->tap().analyzeTapTarget("Settings", core::RegionOfInterest::all, 1, false, false); });
  });
}
BENCHMARK(BM_TextFastPathTapUnderADistractingHeader)->Unit(benchmark::kMillisecond)->Iterations(5);

// An unlabelled icon: the models disagree, one multi-tile identification picks the tile.
void BM_AITilePathTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.toolbarSerial);
  w.stand->respond("touchTargetTriangulation", [](const InferenceBackend::PromptRequest&) {
    return InferenceBackend::answer(
        R"({"agreementScore":0,"modelsResponding":2,"contributingModels":[],"perModelResults":[]})");
  });
  w.stand->respond("itemIdentification", [&w](const InferenceBackend::PromptRequest&) {
    return InferenceBackend::answer(R"({"description":"ring","tileIds":[)" + std::to_string(w.ringId) + "]}");
  });
  measure(state, [](World& w) {
    return w.onEngine([&] {
      return w.engine->tap().analyzeTapTarget("the ring icon in the toolbar", core::RegionOfInterest::all, 1, false,
                                              false);
    });
  });
}
BENCHMARK(BM_AITilePathTap)->Unit(benchmark::kMillisecond)->Iterations(5);

// The models agree on the icon's box: a direct hit without identification.
void BM_DirectHitTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.toolbarSerial);
  const auto r = w.ringBox;
  const std::string votes = R"({"consensusBbox":)" + box(r) +
                            R"(,"mode":"median","agreementScore":1,"modelsResponding":2,"contributingModels":["a","b"],)"
                            R"("perModelResults":[{"label":"a","ok":true,"found":true,"bbox":)" +
                            box(r) + R"(},{"label":"b","ok":true,"found":true,"bbox":)" + box(r) + "}]}";
  w.stand->respond("touchTargetTriangulation",
                   [votes](const InferenceBackend::PromptRequest&) { return InferenceBackend::answer(votes); });
  measure(state, [](World& w) {
    return w.onEngine([&] {
      return w.engine->tap().analyzeTapTarget("the ring icon in the toolbar", core::RegionOfInterest::all, 1, false,
                                              false);
    });
  });
}
BENCHMARK(BM_DirectHitTap)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a fresh analysis builds from one screenshot before any stage runs.
void BM_GridBuildPerScreenshot(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  const auto image = w.engine->screen().captureScreenshot();
  const auto png = *vision::ImageUtils::pngData(*image);
  vision::VisionService vision;
  vision.recognizeText(png);  // the model loads once
  for (auto _ : state) {
    vision.detectEmbeddedImages(*image);
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines, base::NormalizedRect{0, 0, 1, 1});
    auto grid = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000,
                                                          vision::ImageUtils::kNoScreenBackingScaleFactor);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_GridBuildPerScreenshot)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a remembered tap checks on the same screenshot instead: crop hashes and region text.
void BM_MemoryMatchPerScreenshot(benchmark::State& state) {
  auto& w = world();
  if (auto wrong = rememberLogIn(w)) return state.SkipWithError(wrong->c_str());
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  const auto memory = w.engine->visualBrain().loadAction(key, kWidth, kHeight);
  if (!memory) return state.SkipWithError("nothing was remembered");
  const auto image = w.engine->screen().captureScreenshot();
  for (auto _ : state) benchmark::DoNotOptimize(w.engine->visualBrain().matchAction(*memory, *image));
}
BENCHMARK(BM_MemoryMatchPerScreenshot)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quarnel::automation
