// Android live frames at phone size: a 1080 × 2400 H.264 stream served by the stand-in device's
// feeder through the stand-in adb, received by the Android frame source over its port forward
// and decoded into BGRA frames, against ffmpeg decoding the same bytes in the same run.
//
// Sustained frames per second are counted from the first decoded frame to the last, so the
// start (push, forward, server launch, connection) is left out; it is reported on its own as
// the time to the first frame. ms_per_frame is the decode latency per frame at that rate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/platform/process_runner.hpp"
#include "app/platform/direct_stream/scrcpy_frame_source.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/h264/h264_fixture.hpp"

namespace {

// Stateless: one runner serves every test here.
const quarnel::platform::ProcessRunner runner;

namespace fs = std::filesystem;
using quarnel::platform::direct_stream::PixelBufferRef;
using quarnel::platform::direct_stream::ScrcpyFrameSource;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 30;
constexpr int kLoops = 4;  // the feeder sends the stream this often, back to back

// A stand-in device of its own whose feeder serves the phone-sized stream, with the stand-in
// adb as the only adb and a server file in a resources folder.
struct StandInDevice {
  fs::path root = fs::temp_directory_path() / ("quarnel-bench-scrcpy-" + std::to_string(::getpid()));
  fs::path streamPath = root / "phone.h264";
  std::string serial;

  StandInDevice() {
    fs::remove_all(root);
    fs::create_directories(root / "state" / "avds");
    fs::create_directories(root / "resources");
    std::ofstream(root / "resources" / ScrcpyFrameSource::serverResourceName) << "stand-in server file";
    const auto stream = quarnel::testing::h264::encodeStream(
        {.width = 1080, .height = 2400, .frameCount = kFrames, .keyframeInterval = 250});
    std::ofstream(streamPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.annexB.data()), static_cast<std::streamsize>(stream.annexB.size()));
    setenv("QUARNEL_ANDROID_STANDIN_DIR", (root / "state").c_str(), 1);
    setenv("QUARNEL_ADB_PATH", QUARNEL_BENCH_SCRCPY_BIN "/adb", 1);
    setenv("QUARNEL_RESOURCES_DIR", (root / "resources").c_str(), 1);
    quarnel::testing::android::writeJsonFile(
        quarnel::testing::android::avdConfigPath("Bench_Scrcpy"),
        {{"scrcpy", {{"stream", streamPath.string()}, {"loops", kLoops}, {"afterStream", "hold"}}}});
    quarnel::testing::android::StateLock lock;
    serial = quarnel::testing::android::registerDevice("Bench_Scrcpy", ::getpid());
  }
  ~StandInDevice() { fs::remove_all(root); }
};

StandInDevice& device() {
  static StandInDevice device;
  return device;
}

void BM_ScrcpySourceSustained1080x2400(benchmark::State& state) {
  auto& standIn = device();
  // Every picture but the last two: the newest waits in the decoder for the next start code,
  // and at most one more may still be inside the codec when the stream goes quiet.
  const int expected = kFrames * kLoops - 2;
  double streamingSeconds = 0, firstFrameSeconds = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    quarnel::base::IoContextExecutor executor;
    quarnel::base::SystemClock clock;
    auto source = ScrcpyFrameSource::make(runner, standIn.serial, 25, executor, clock);
    int decoded = 0;
    std::string failure;
    const auto startedAt = Clock::now();
    Clock::time_point first, last;
    source->start(
        [&](PixelBufferRef) {
          last = Clock::now();
          if (decoded++ == 0) first = last;
          if (decoded == expected) executor.stop();
        },
        [&](const std::string& text) {
          failure = text;
          executor.stop();
        },
        [&](std::exception_ptr error) {
          if (!error) return;
          failure = "start failed";
          executor.stop();
        });
    executor.postAfter(std::chrono::seconds(20), [&] {
      failure = "timed out after " + std::to_string(decoded) + " frames";
      executor.stop();
    });
    executor.run();
    source->stop();
    source.reset();
    if (!failure.empty() || decoded < 2) {
      state.SkipWithError(("the stand-in stream did not arrive: " + failure).c_str());
      break;
    }
    streamingSeconds += std::chrono::duration<double>(last - first).count();
    firstFrameSeconds += std::chrono::duration<double>(first - startedAt).count();
    frames += decoded - 1;  // intervals between the first and the last frame
  }
  if (frames == 0) return;
  const double fps = static_cast<double>(frames) / streamingSeconds;
  state.counters["frames_per_second"] = fps;
  state.counters["ms_per_frame"] = 1000.0 / fps;
  state.counters["ms_to_first_frame"] = 1000.0 * firstFrameSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrcpySourceSustained1080x2400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ffmpeg decoding the bytes the feeder sends (the stream, looped as often), to BGRA frames
// thrown away: the peer's decode rate on this machine in this run.
void BM_FfmpegDecodeSameStream1080x2400(benchmark::State& state) {
  auto& standIn = device();
  const auto looped = standIn.root / "phone-looped.h264";
  {
    std::ifstream in(standIn.streamPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(looped, std::ios::binary);
    for (int loop = 0; loop < kLoops; ++loop) out << bytes;
  }
  const std::string command = "ffmpeg -v error -threads 1 -f h264 -i '" + looped.string() +
                              "' -pix_fmt bgra -f null - 2>/dev/null";
  double seconds = 0;
  for (auto _ : state) {
    const auto startedAt = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed or is missing");
      break;
    }
    seconds += std::chrono::duration<double>(Clock::now() - startedAt).count();
  }
  if (seconds <= 0) return;
  // Plain numbers, in the units their names give, like the source's counters above.
  const auto frames = static_cast<double>(state.iterations()) * kFrames * kLoops;
  state.counters["frames_per_second"] = frames / seconds;
  state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
}
BENCHMARK(BM_FfmpegDecodeSameStream1080x2400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
