// The full tile grid of a 1080 × 2400 screen (text, contours, merging, grid image) against one
// bare recognition pass over the same image, in one run; and the 64-bit hash of that screen.
// On a screen with photos: the picture model's detection against a bare recognition pass of
// that screen, and the tap road's tile grid with the model against without it.
// The cases run interleaved in random order, repeated (see main below), so that load on a
// shared machine falls on all of them alike; compare their medians. Time is wall time; the
// processor time of the recognition cases is the whole process's, OpenCV's worker threads too.
// The process is set up as the quarnel program sets itself up (see main below) and reads text
// through the program's own engine module; "faults" is the process's minor page faults per
// iteration (fresh pages the allocator asked for), which the grid's full-screen images cost.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"
#include "app/vision/onnx_image_detector.hpp"
// The engine the recogniser reads with, loaded as the program loads it: the bare pass measures
// the engine alone, without the recogniser's preparation of the page.
#include "app/vision/internal/text_engine.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_service.hpp"
#include "base/memory_policy.hpp"
#include "testing/vision/screens.hpp"

// GCC's OpenMP runtime, which Tesseract runs on (see app/vision/CMakeLists.txt).
extern "C" void omp_set_max_active_levels(int);

namespace {

using namespace quarnel::vision;

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The minor page faults per iteration of the timed loop, as a counter of the case.
class FaultCount {
 public:
  explicit FaultCount(benchmark::State& state) : state_(state) {}
  void start() { before_ = minorFaults(); }
  ~FaultCount() {
    state_.counters["faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - before_), benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long before_ = 0;
};

const std::string& screenPng() {
  static const std::string png = quarnel::testing::renderScreen(quarnel::testing::vision::settingsScreen(1.0)).png;
  return png;
}

// The same pixels as different bytes, one per iteration: the vision toolkit remembers the images
// of the last bytes it decoded or encoded, and every step of a real run starts from a screenshot it
// has not seen yet.
const std::vector<std::string>& freshScreenPngs() {
  static const std::vector<std::string> pngs = [] {
    std::vector<std::string> out;
    const cv::Mat pixels = ImageUtils::imageFromData(screenPng())->pixels;
    for (int level = 1; level <= 5; ++level) {
      std::vector<uchar> bytes;
      cv::imencode(".png", pixels, bytes, {cv::IMWRITE_PNG_COMPRESSION, level});
      out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
  }();
  return pngs;
}

// The same pixels as different screenshots, one per iteration (one pixel changed), for the
// cases that start from the pixels a capture gives.
const std::vector<Image>& freshScreenshots() {
  static const std::vector<Image> shots = [] {
    std::vector<Image> out;
    const cv::Mat pixels = ImageUtils::imageFromData(screenPng())->pixels;
    for (int variant = 1; variant <= 5; ++variant) {
      cv::Mat changed = pixels.clone();
      changed.at<cv::Vec4b>(0, 0)[0] = static_cast<uchar>(changed.at<cv::Vec4b>(0, 0)[0] ^ variant);
      out.push_back(Image::fromPixels(changed));
    }
    return out;
  }();
  return shots;
}

// The tile grid as the tap road makes it (app/automation/tap/tap_pipeline.cpp): the captured
// screenshot's pixels read, outlined and drawn as tiles, with no PNG of them in between.
void gridOfScreenshot(VisionService& vision, const Image& screenshot) {
  auto [annotated, lines] = vision.recognizeText(screenshot);
  vision.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
  auto [grid, made] = ImageUtils::makeGridImageAsync(screenshot, vision.detectContoursObservations.value(), 1000,
                                                 ImageUtils::kNoScreenBackingScaleFactor);
  benchmark::DoNotOptimize(grid);
}

void BM_TileGridOfScreenshot(benchmark::State& state) {
  VisionService vision;
  vision.recognizeText(screenPng());
  freshScreenshots();
  std::size_t next = 0;
  FaultCount faults(state);
  faults.start();
  for (auto _ : state) gridOfScreenshot(vision, freshScreenshots()[next++ % freshScreenshots().size()]);
}
BENCHMARK(BM_TileGridOfScreenshot)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The same after the pause between two steps of a run: the program gives the heaps' free
// memory back every second (base/memory_policy.hpp), so each step's grid starts on pages it
// has to fault in again.
void BM_TileGridOfScreenshotAfterIdle(benchmark::State& state) {
  VisionService vision;
  vision.recognizeText(screenPng());
  freshScreenshots();
  std::size_t next = 0;
  FaultCount faults(state);
  faults.start();
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
    gridOfScreenshot(vision, freshScreenshots()[next++ % freshScreenshots().size()]);
  }
}
BENCHMARK(BM_TileGridOfScreenshotAfterIdle)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// A step from the PNG the screen road just captured, while it still holds the step before's
// (its newest capture): decoded as the caller's own copy (0) or read only, as the road decodes
// it (1), then read, outlined and drawn as tiles.
void BM_TileGridOfCapturedPng(benchmark::State& state) {
  const bool readOnly = state.range(0) == 1;
  VisionService vision;
  vision.recognizeText(screenPng());
  freshScreenPngs();
  std::size_t next = 0;
  std::optional<Image> previous;
  FaultCount faults(state);
  faults.start();
  for (auto _ : state) {
    const std::string& png = freshScreenPngs()[next++ % freshScreenPngs().size()];
    auto shot = readOnly ? ImageUtils::readOnlyImageFromData(png) : ImageUtils::imageFromData(png);
    gridOfScreenshot(vision, *shot);
    previous = std::move(shot);
  }
}
BENCHMARK(BM_TileGridOfCapturedPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

// From PNG bytes the toolkit has not seen (decoded, not remembered).
void BM_TileGridOfFullScreen(benchmark::State& state) {
  VisionService vision;
  vision.recognizeText(screenPng());  // the engine loads its model once, as the bare pass does
  freshScreenPngs();  // made before timing starts
  std::size_t tiles = 0, next = 0;
  FaultCount faults(state);
  faults.start();
  for (auto _ : state) {
    const std::string& png = freshScreenPngs()[next++ % freshScreenPngs().size()];
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
    auto [grid, made] = ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000,
                                                 ImageUtils::kNoScreenBackingScaleFactor);
    benchmark::DoNotOptimize(grid);
    tiles = made ? made->size() : 0;
  }
  state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_TileGridOfFullScreen)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// One engine of the recogniser's own (the program's module, its settings, its parallel regions
// on the calling thread alone) reading the whole screen's grey pixels, with no preparation of
// the image and nothing after the engine's words: the reference for the tile grid. The engine
// splits the pixels into ink and paper itself, as a plain pass does.
void BM_BareRecognitionPass(benchmark::State& state) {
  std::unique_ptr<internal::TextEngine> engine = internal::openTextEngine();
  auto image = ImageUtils::imageFromData(screenPng());
  cv::Mat gray;
  cv::cvtColor(image->pixels, gray, cv::COLOR_BGRA2GRAY);
  std::vector<internal::EngineWord> words;
  FaultCount faults(state);
  faults.start();
  for (auto _ : state) {
    words.clear();
    if (!engine->read(gray.data, gray.cols, gray.rows, static_cast<int>(gray.step), internal::Layout::scattered,
                      internal::Binarising::byEngine, words))
      state.SkipWithError("the engine failed on the screen");
    benchmark::DoNotOptimize(words.data());
  }
}
BENCHMARK(BM_BareRecognitionPass)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The same engine settings through Tesseract directly, with its parallel regions on the
// calling thread alone (threads:1) and on the engine's own team of four (threads:4): the
// recogniser's choice of one thread stands on it.
void BM_BareRecognitionPassDirect(benchmark::State& state) {
  tesseract::TessBaseAPI api;
  api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY);
  const int threads = static_cast<int>(state.range(0));
  omp_set_max_active_levels(threads > 1 ? 1 : 0);
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  api.SetVariable("debug_file", "/dev/null");
  api.SetVariable("tessedit_do_invert", "0");
  auto image = ImageUtils::imageFromData(screenPng());
  cv::Mat gray;
  cv::cvtColor(image->pixels, gray, cv::COLOR_BGRA2GRAY);
  for (auto _ : state) {
    api.SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
    api.Recognize(nullptr);
    benchmark::DoNotOptimize(api.GetIterator());
    api.Clear();
  }
  api.End();
  omp_set_max_active_levels(0);  // back to the recogniser's setting for the cases after this one
  state.counters["threads"] = threads;
}
BENCHMARK(BM_BareRecognitionPassDirect)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

// A 1080 × 2400 screen with three photos beside their labels.
const Image& photoScreen() {
  static const Image image = *ImageUtils::imageFromData(quarnel::testing::renderScreen(
      quarnel::testing::vision::feedScreen(quarnel::testing::vision::FeedPictures::photos, 1.0)).png);
  return image;
}

// The shipped picture model on the photo screen: fitting the screen into the model's input,
// the network and reading its boxes (the model is loaded before timing starts).
void BM_EmbeddedImageDetection(benchmark::State& state) {
  const auto model = sharedEmbeddedImageModel();
  if (!model) {
    state.SkipWithError("the picture model did not load");
    return;
  }
  EmbeddedImageDetection detection(model);
  std::size_t found = 0;
  for (auto _ : state) found = detection.detect(photoScreen()).size();
  state.counters["pictures"] = static_cast<double>(found);
}
BENCHMARK(BM_EmbeddedImageDetection)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

// The detection's first step alone: the photo screen fitted into the shipped model's input.
void BM_FitScreenIntoModelInput(benchmark::State& state) {
  const OnnxDetectorSettings settings = shippedEmbeddedImageDetectorSettings();
  const Letterbox letterbox = Letterbox::fit(photoScreen().pixelWidth(), photoScreen().pixelHeight(),
                                             settings.inputSize, settings.inputStride);
  cv::Mat blob;
  for (auto _ : state) {
    fitIntoInput(photoScreen().pixels, letterbox, blob);
    benchmark::DoNotOptimize(blob.data);
  }
  state.counters["inputWidth"] = letterbox.inputWidth;
  state.counters["inputHeight"] = letterbox.inputHeight;
}
BENCHMARK(BM_FitScreenIntoModelInput)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

// The reference for the detection: one bare recognition pass over the same photo screen.
void BM_BareRecognitionPassOfPhotoScreen(benchmark::State& state) {
  std::unique_ptr<internal::TextEngine> engine = internal::openTextEngine();
  cv::Mat gray;
  cv::cvtColor(photoScreen().pixels, gray, cv::COLOR_BGRA2GRAY);
  std::vector<internal::EngineWord> words;
  for (auto _ : state) {
    words.clear();
    if (!engine->read(gray.data, gray.cols, gray.rows, static_cast<int>(gray.step), internal::Layout::scattered,
                      internal::Binarising::byEngine, words))
      state.SkipWithError("the engine failed on the screen");
    benchmark::DoNotOptimize(words.data());
  }
}
BENCHMARK(BM_BareRecognitionPassOfPhotoScreen)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The tap road's grid of the photo screen: pictures first, then text, elements and the grid
// image, with the shipped model (model:1) and without one (model:0). "elements" counts the
// leaves behind the tiles: the photos' specks that the model takes away.
void BM_TileGridOfPhotoScreen(benchmark::State& state) {
  const bool withModel = state.range(0) != 0;
  VisionService vision(makeTesseractRecognizer(),
                       withModel ? EmbeddedImageDetection(sharedEmbeddedImageModel()) : EmbeddedImageDetection());
  vision.recognizeText(photoScreen());
  std::size_t tiles = 0, elements = 0;
  for (auto _ : state) {
    vision.detectEmbeddedImages(photoScreen());
    auto [annotated, lines] = vision.recognizeText(photoScreen());
    vision.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
    auto [grid, made] = ImageUtils::makeGridImageAsync(photoScreen(), vision.detectContoursObservations.value(), 1000,
                                                 ImageUtils::kNoScreenBackingScaleFactor);
    benchmark::DoNotOptimize(grid);
    tiles = made ? made->size() : 0;
    elements = Contour::leaves(vision.detectContoursObservations.value()).size();
  }
  state.counters["tiles"] = static_cast<double>(tiles);
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_TileGridOfPhotoScreen)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("model")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

// The elements the tap road keeps on held-out screens, without the picture model and with it:
// the PNG screens of the folder QUARNEL_HELDOUT_SCREENS (tools/embedded_images: evaluate.py
// --write-screens, web_screens.sh), read the tap road's way. Prints one line a screen; the
// counters are the sums. Skipped without the folder.
void BM_HeldOutScreenElements(benchmark::State& state) {
  const char* folder = std::getenv("QUARNEL_HELDOUT_SCREENS");
  if (!folder || !std::filesystem::is_directory(folder)) {
    state.SkipWithError("QUARNEL_HELDOUT_SCREENS names no folder of screens");
    return;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  VisionService without(makeTesseractRecognizer(), EmbeddedImageDetection());
  VisionService with(makeTesseractRecognizer(), EmbeddedImageDetection(sharedEmbeddedImageModel()));
  double before = 0, after = 0, pictures = 0;
  for (auto _ : state) {
    before = after = pictures = 0;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto image = ImageUtils::imageFromData(png);
      if (!image) continue;
      std::size_t counts[2] = {0, 0};
      int index = 0;
      for (VisionService* vision : {&without, &with}) {
        vision->detectEmbeddedImages(*image);
        auto [annotated, lines] = vision->recognizeText(*image);
        vision->detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
        counts[index++] = Contour::leaves(vision->detectContoursObservations.value()).size();
      }
      const auto found = with.detectedEmbeddedImages.value().size();
      std::fprintf(stderr, "%s: %zu pictures found; elements without the model %zu, with it %zu\n",
                   file.filename().c_str(), found, counts[0], counts[1]);
      before += static_cast<double>(counts[0]);
      after += static_cast<double>(counts[1]);
      pictures += static_cast<double>(found);
    }
  }
  state.counters["screens"] = static_cast<double>(files.size());
  state.counters["pictures"] = pictures;
  state.counters["elementsWithout"] = before;
  state.counters["elementsWith"] = after;
}
BENCHMARK(BM_HeldOutScreenElements)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PerceptualHash64OfScreen(benchmark::State& state) {
  auto image = ImageUtils::imageFromData(screenPng());
  for (auto _ : state) benchmark::DoNotOptimize(PerceptualHashService::pHash64(*image));
}
BENCHMARK(BM_PerceptualHash64OfScreen)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The stages of the tile grid on their own, to see where its time goes.
void BM_StageRecognizeText(benchmark::State& state) {
  VisionService vision;
  vision.recognizeText(screenPng());
  freshScreenPngs();
  std::size_t next = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(vision.recognizeText(freshScreenPngs()[next++ % freshScreenPngs().size()]));
}
BENCHMARK(BM_StageRecognizeText)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void BM_StageDetectContours(benchmark::State& state) {
  VisionService vision;
  auto [annotated, lines] = vision.recognizeText(screenPng());
  for (auto _ : state) vision.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
}
BENCHMARK(BM_StageDetectContours)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StageGridImage(benchmark::State& state) {
  VisionService vision;
  auto [annotated, lines] = vision.recognizeText(screenPng());
  vision.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
  freshScreenPngs();
  std::size_t next = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(ImageUtils::makeGridImageAsync(freshScreenPngs()[next++ % freshScreenPngs().size()],
                                                           vision.detectContoursObservations.value(), 1000,
                                                 ImageUtils::kNoScreenBackingScaleFactor));
}
BENCHMARK(BM_StageGridImage)->Unit(benchmark::kMillisecond)->Iterations(3);

// A screenshot's PNG as the roads that still hand the toolkit bytes make it (remembered).
void BM_StagePngOfScreenshot(benchmark::State& state) {
  freshScreenshots();
  std::size_t next = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(ImageUtils::pngData(freshScreenshots()[next++ % freshScreenshots().size()]));
}
BENCHMARK(BM_StagePngOfScreenshot)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

// Interleaved, repeated runs unless the command line asks otherwise: each case runs its
// iterations 15 times, in random order among the others, and reports the median of those (at a
// load of 20 to 28 on this machine, 9 left the tile grid's median moving by a third between runs).
int main(int argc, char** argv) {
  // As the quarnel program starts (app/ui/qt/quarnel_main.cpp): OpenCV's pool of two threads,
  // and the heaps' freed memory given back every second.
  cv::setNumThreads(2);
  const quarnel::base::FreedMemoryReturn freedMemoryReturn;
  std::vector<std::string> words(argv, argv + argc);
  auto given = [&](const std::string& flag) {
    for (const auto& w : words)
      if (w.rfind(flag, 0) == 0) return true;
    return false;
  };
  if (!given("--benchmark_enable_random_interleaving")) words.emplace_back("--benchmark_enable_random_interleaving=true");
  if (!given("--benchmark_repetitions")) words.emplace_back("--benchmark_repetitions=15");
  if (!given("--benchmark_report_aggregates_only")) words.emplace_back("--benchmark_report_aggregates_only=true");
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
