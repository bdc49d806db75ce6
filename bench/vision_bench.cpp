// The full tile grid of a 1080 × 2400 screen (text, contours, merging, grid image) against one
// bare recognition pass over the same image, in one run; and the 64-bit hash of that screen.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <tesseract/baseapi.h>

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

void BM_TileGridOfFullScreen(benchmark::State& state) {
  VisionService vision;
  vision.recognizeText(screenPng());  // the engine loads its model once, as the bare pass does
  std::size_t tiles = 0;
  for (auto _ : state) {
    auto [annotated, lines] = vision.recognizeText(screenPng());
    vision.detectContours(*ImageUtils::pngData(annotated), lines, NormalizedRect{0, 0, 1, 1});
    auto [grid, made] = ImageUtils::makeGridImageAsync(screenPng(), vision.detectContoursObservations.value(), 1000);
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
  for (auto _ : state) benchmark::DoNotOptimize(vision.recognizeText(screenPng()));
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
  for (auto _ : state)
    benchmark::DoNotOptimize(ImageUtils::makeGridImageAsync(screenPng(), vision.detectContoursObservations.value(), 1000));
}
BENCHMARK(BM_StageGridImage)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
