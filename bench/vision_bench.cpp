// The full tile grid of a 1080 × 2400 screen (text, contours, merging, grid image) against one
// bare recognition pass over the same image, in one run; and the 64-bit hash of that screen.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_service.hpp"
#include "testing/vision/screens.hpp"

namespace {

using namespace quarnel::vision;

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

void BM_TileGridOfFullScreen(benchmark::State& state) {
  VisionService vision;
  vision.recognizeText(screenPng());  // the engine loads its model once, as the bare pass does
  freshScreenPngs();  // made before timing starts
  std::size_t tiles = 0, next = 0;
  for (auto _ : state) {
    const std::string& png = freshScreenPngs()[next++ % freshScreenPngs().size()];
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*ImageUtils::pngData(annotated), lines, NormalizedRect{0, 0, 1, 1});
    auto [grid, made] = ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000);
    benchmark::DoNotOptimize(grid);
    tiles = made ? made->size() : 0;
  }
  state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_TileGridOfFullScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same engine settings, no preparation of the image and nothing after the pass.
void BM_BareRecognitionPass(benchmark::State& state) {
  tesseract::TessBaseAPI api;
  api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY);
  omp_set_dynamic(1);  // the threading policy of the vision service's engine
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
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
}
BENCHMARK(BM_BareRecognitionPass)->Unit(benchmark::kMillisecond)->Iterations(5);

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
BENCHMARK(BM_StageRecognizeText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StageDetectContours(benchmark::State& state) {
  VisionService vision;
  auto [annotated, lines] = vision.recognizeText(screenPng());
  const std::string png = *ImageUtils::pngData(annotated);
  for (auto _ : state) vision.detectContours(png, lines, NormalizedRect{0, 0, 1, 1});
}
BENCHMARK(BM_StageDetectContours)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StageGridImage(benchmark::State& state) {
  VisionService vision;
  auto [annotated, lines] = vision.recognizeText(screenPng());
  vision.detectContours(*ImageUtils::pngData(annotated), lines, NormalizedRect{0, 0, 1, 1});
  freshScreenPngs();
  std::size_t next = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(ImageUtils::makeGridImageAsync(freshScreenPngs()[next++ % freshScreenPngs().size()],
                                                           vision.detectContoursObservations.value(), 1000));
}
BENCHMARK(BM_StageGridImage)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
