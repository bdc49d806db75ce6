// Decode cost of a phone-sized H.264 stream: the stream decoder (scanning, access units,
// OpenH264 and the conversion to BGRA) against ffmpeg decoding the same bytes in one run. The
// stream is Constrained Baseline (CAVLC) as libx264's fastest setting makes it, and High with
// CABAC, 8 × 8 transforms and three reference pictures, as phones' encoders also send.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "app/platform/direct_stream/h264_stream_decoder.hpp"
#include "testing/h264/h264_fixture.hpp"

namespace {

using quarnel::platform::direct_stream::H264StreamDecoder;
using quarnel::platform::direct_stream::PixelBufferRef;

constexpr int kFrames = 30;

const quarnel::testing::h264::EncodedStream& phoneStream(bool high = false) {
  static const auto baseline = quarnel::testing::h264::encodeStream(
      {.width = 1080, .height = 2400, .frameCount = kFrames, .keyframeInterval = 250});
  static const auto highProfile = quarnel::testing::h264::encodeStream(
      {.width = 1080,
       .height = 2400,
       .frameCount = kFrames,
       .keyframeInterval = 250,
       .tools = {"high", "cabac=1:8x8dct=1:ref=3"}});
  return high ? highProfile : baseline;
}

// Bytes that close the last picture: the stream's own first IDR slice again (its frame is not
// counted, it stays open) and a delimiter.
std::vector<std::uint8_t> closingBytes(const std::vector<std::uint8_t>& stream) {
  for (std::size_t k = 0; k + 4 < stream.size(); ++k) {
    if (stream[k] == 0 && stream[k + 1] == 0 && stream[k + 2] == 1 && (stream[k + 3] & 0x1F) == 5) {
      std::size_t end = k + 3;
      while (end + 2 < stream.size() && !(stream[end] == 0 && stream[end + 1] == 0 && stream[end + 2] == 1)) ++end;
      std::vector<std::uint8_t> bytes(stream.begin() + static_cast<std::ptrdiff_t>(k),
                                      stream.begin() + static_cast<std::ptrdiff_t>(end));
      bytes.insert(bytes.end(), {0, 0, 0, 1, 0x09, 0xF0});
      return bytes;
    }
  }
  return {};
}

void streamDecoder(benchmark::State& state, bool high) {
  const auto& stream = phoneStream(high);
  const auto closing = closingBytes(stream.annexB);
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::atomic<int> decoded{0};
    H264StreamDecoder decoder([&](PixelBufferRef) { ++decoded; }, [](const std::string&) {});
    // 64 KiB chunks, as a socket read would hand them over.
    for (std::size_t at = 0; at < stream.annexB.size(); at += 65536) {
      decoder.feed(std::span(stream.annexB).subspan(at, std::min<std::size_t>(65536, stream.annexB.size() - at)));
    }
    decoder.feed(closing);
    decoder.waitUntilIdle();
    frames += decoded.load();
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["ms_per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
void BM_StreamDecoder1080x2400(benchmark::State& state) { streamDecoder(state, false); }
BENCHMARK(BM_StreamDecoder1080x2400)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_StreamDecoderHigh1080x2400(benchmark::State& state) { streamDecoder(state, true); }
BENCHMARK(BM_StreamDecoderHigh1080x2400)->Unit(benchmark::kMillisecond)->UseRealTime();

void ffmpegDecode(benchmark::State& state, bool high) {
  const auto& stream = phoneStream(high);
  const auto path = std::filesystem::temp_directory_path() / "quarnel-direct-stream-bench.h264";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.annexB.data()), static_cast<std::streamsize>(stream.annexB.size()));
  }
  // Same output format as the stream decoder: BGRA frames, thrown away.
  const std::string command = "ffmpeg -v error -threads 1 -f h264 -i '" + path.string() +
                              "' -pix_fmt bgra -f null - 2>/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed or is missing");
      break;
    }
  }
  std::filesystem::remove(path);
  const auto frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["ms_per_frame"] = benchmark::Counter(
      frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
void BM_FfmpegDecode1080x2400(benchmark::State& state) { ffmpegDecode(state, false); }
BENCHMARK(BM_FfmpegDecode1080x2400)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FfmpegDecodeHigh1080x2400(benchmark::State& state) { ffmpegDecode(state, true); }
BENCHMARK(BM_FfmpegDecodeHigh1080x2400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
