// The capture recorder's costs: encoding one 1080×2340 frame with the streaming encoder (and one
// 540×1200 frame, the stand-in device's screen) against an `ffmpeg -f rawvideo … -c:v libx264`
// child fed the same frames with the same settings, drawing the touch markers into one frame,
// and one retention pass over 1,000 sessions. The encoder's case also reports what its first
// video adds to the process: the libraries it maps (files_MB, /proc's RssFile) and its own
// memory while the video is open (anon_MB, RssAnon), the frames drawn before either count; the
// 540×1200 figures come from a run of that size alone (--benchmark_filter='Streaming.*/540/'),
// since the heap keeps what the first video freed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/capture/capture_records.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/capture/streaming_video_encoder.hpp"
#include "app/capture/touch_indicators.hpp"
#include "app/vision/image.hpp"
#include "base/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace quarnel::capture;

constexpr int kWidth = 1080, kHeight = 2340, kFrames = 50;

fs::path scratchFolder(const char* name) {
  std::random_device random;
  auto folder = fs::temp_directory_path() / (std::string("quarnel-capture-bench-") + name + std::to_string(random()));
  fs::create_directories(folder);
  return folder;
}

// Screens that change from frame to frame the way a scrolling list does.
const std::vector<std::shared_ptr<const vision::Image>>& frames(int width = kWidth, int height = kHeight) {
  static std::map<std::pair<int, int>, std::vector<std::shared_ptr<const vision::Image>>> made;
  auto& list = made[{width, height}];
  if (!list.empty()) return list;
  const double scale = double(width) / kWidth;
  for (int i = 0; i < kFrames; ++i) {
    cv::Mat pixels(height, width, CV_8UC4, cv::Scalar(245, 245, 245, 255));
    for (int row = 0; row < 20; ++row) {
      const int top = static_cast<int>(((row * 130 + i * 24) % kHeight) * scale);
      cv::rectangle(pixels, cv::Rect(int(40 * scale), top, width - int(80 * scale), int(100 * scale)),
                    cv::Scalar(60 + row * 7, 120, 200, 255), cv::FILLED);
      cv::putText(pixels, "Order " + std::to_string(row + i), cv::Point(int(80 * scale), top + int(70 * scale)),
                  cv::FONT_HERSHEY_SIMPLEX, 2 * scale, cv::Scalar(255, 255, 255, 255), 3);
    }
    list.push_back(std::make_shared<const vision::Image>(vision::Image::fromPixels(pixels)));
  }
  return list;
}

// The process's resident anonymous memory and mapped files, in MB.
std::pair<double, double> residentAnonAndFiles() {
  std::ifstream status("/proc/self/status");
  double anon = 0, files = 0;
  for (std::string key; status >> key;) {
    double kb = 0;
    if (key == "RssAnon:" && status >> kb) anon = kb / 1024;
    if (key == "RssFile:" && status >> kb) files = kb / 1024;
  }
  return {anon, files};
}

void BM_StreamingEncoderPerFrame(benchmark::State& state) {
  cv::setNumThreads(2);  // as the program sets it (quarnel_main.cpp)
  const auto folder = scratchFolder("encoder");
  // Drawn before the clock starts: the case times encoding only.
  const auto& screens = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // The process's first video: the benchmark calls the case more than once.
  static const auto before = residentAnonAndFiles();
  static std::optional<std::pair<double, double>> open;
  for (auto _ : state) {
    StreamingVideoEncoder encoder(folder / "recording.mp4", 25);
    for (const auto& frame : screens) {
      encoder.appendFrame(frame);
      // Every frame is encoded: wait for the queue rather than letting the limit drop frames.
      while (encoder.inFlightFrames() >= StreamingVideoEncoder::kMaxFramesInFlight) std::this_thread::yield();
    }
    while (encoder.inFlightFrames() > 0) std::this_thread::yield();
    if (!open) open = residentAnonAndFiles();  // the first video, still open
    encoder.finalize();
    if (encoder.appendedFrameCount() != kFrames) state.SkipWithError("frames were dropped");
  }
  if (open) {
    state.counters["anon_MB"] = open->first - before.first;
    state.counters["files_MB"] = open->second - before.second;
  }
  // Seconds per frame, printed with its unit ("143.9ms").
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fs::remove_all(folder);
}
BENCHMARK(BM_StreamingEncoderPerFrame)
    ->Args({kWidth, kHeight})
    ->Args({540, 1200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

void BM_FfmpegChildPerFrame(benchmark::State& state) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  const auto folder = scratchFolder("ffmpeg");
  const std::string command = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) +
                              " -r 25 -i - -c:v libx264 -preset veryfast -tune zerolatency -profile:v high -b:v 2M "
                              "-threads 1 -x264-params subme=0:me=umh -pix_fmt yuv420p '" +
                              (folder / "child.mp4").string() + "'";
  const auto& screens = frames();  // drawn before the clock starts, as for the encoder
  for (auto _ : state) {
    FILE* child = ::popen(command.c_str(), "w");
    if (!child) {
      state.SkipWithError("ffmpeg could not be started");
      break;
    }
    for (const auto& frame : screens)
      std::fwrite(frame->pixels.data, 1, frame->pixels.total() * frame->pixels.elemSize(), child);
    if (::pclose(child) != 0) state.SkipWithError("ffmpeg failed");
  }
  // Seconds per frame, printed with its unit ("143.9ms").
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fs::remove_all(folder);
}
BENCHMARK(BM_FfmpegChildPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_TouchMarkersPerFrame(benchmark::State& state) {
  const auto now = *base::parseIso8601("2025-03-14T08:00:00Z");
  const auto frame = frames().front();
  for (auto _ : state) {
    std::vector<TouchIndicator> markers{
        {{TouchIndicatorType::Kind::tap, {}, {}, {}}, {0.5, 0.6}, now - std::chrono::milliseconds(400)},
        {{TouchIndicatorType::Kind::drag, {0.5, 0.8}, {0.5, 0.3}, {}}, {0.5, 0.8}, now - std::chrono::milliseconds(500)},
        {{TouchIndicatorType::Kind::scroll, {}, {}, ScrollIndicatorDirection::up}, {0.5, 0.5},
         now - std::chrono::milliseconds(300)}};
    benchmark::DoNotOptimize(renderFrameWithIndicators(frame, markers, now));
  }
}
BENCHMARK(BM_TouchMarkersPerFrame)->Unit(benchmark::kMillisecond);

void BM_RetentionOverThousandSessions(benchmark::State& state) {
  const auto project = scratchFolder("retention");
  const auto now = *base::parseIso8601("2025-03-14T08:00:00Z");
  std::vector<base::Uuid> tests;
  for (int t = 0; t < 10; ++t) {
    tests.push_back(base::Uuid::random());
    for (int s = 0; s < 100; ++s) {
      CaptureSession session;
      session.id = base::Uuid::random();
      session.testId = tests.back();
      session.testName = "Test";
      session.startTime = now - std::chrono::hours(s);
      const auto folder = CaptureStorage::sessionFolder(session, project);
      fs::create_directories(folder);
      base::writeFileAtomically(folder / kSessionFileName, encodeSessionFile(session));
      base::writeFileAtomically(folder / "frame_0001_beforeStep.jpg", std::string(20'000, 'x'));
    }
  }
  // All three steps run and find nothing to remove: the cost of looking.
  CaptureConfiguration configuration;
  configuration.maxSessionsPerTest = 100;
  for (auto _ : state) CaptureStorage::runRetention(tests.front(), project, configuration, now);
  fs::remove_all(project);
}
BENCHMARK(BM_RetentionOverThousandSessions)->Unit(benchmark::kMillisecond);

}  // namespace
