#include "app/capture/streaming_video_encoder.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"
#include "app/capture/video_file_info.hpp"
#include "base/serial_queue.hpp"

// The H.264 library keeps a few bytes of its settings when it refuses to open for a size (the
// retry test below makes it refuse once); nothing of the library's own is this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx264.so\n"; }

namespace quarnel::capture {
namespace {

namespace fs = std::filesystem;
using testing::noiseFrame;
using testing::solidFrame;
using testing::TemporaryFolder;

// A writer queue held up by a task until the test lets it go.
struct HeldQueue {
  std::shared_ptr<base::SerialQueue> queue = std::make_shared<base::SerialQueue>("held");
  std::promise<void> release;
  HeldQueue() {
    queue->post([gate = std::make_shared<std::shared_future<void>>(release.get_future().share())] { gate->wait(); });
  }
  void letGo() { release.set_value(); }
};

TEST(StreamingVideoEncoder, WithoutFramesLeavesNoFile) {
  TemporaryFolder folder;
  StreamingVideoEncoder encoder(folder.path() / "recording.mp4", 25);
  encoder.finalize();
  EXPECT_FALSE(fs::exists(folder.path() / "recording.mp4"));
  EXPECT_EQ(encoder.appendedFrameCount(), 0);
  EXPECT_FALSE(encoder.producedVideo());
}

TEST(StreamingVideoEncoder, WritesHighProfileH264AtTheEvenRoundedFirstFrameSize) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording.mp4";
  StreamingVideoEncoder encoder(file, 25);
  for (int i = 0; i < 50; ++i) {
    // The encoder sheds frames while eight are in flight; a loaded machine must not make
    // this test about shedding, so each frame waits for a free slot.
    while (encoder.inFlightFrames() >= StreamingVideoEncoder::kMaxFramesInFlight) std::this_thread::yield();
    encoder.appendFrame(solidFrame(1081, 2341, {double(i * 5), 80, 120, 255}));
  }
  encoder.finalize();
  EXPECT_EQ(encoder.appendedFrameCount(), 50);
  auto info = readVideoFileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 1080);
  EXPECT_EQ(info->height, 2340);
  EXPECT_EQ(info->codecName, "h264");
  EXPECT_EQ(info->profileName, "High");
  EXPECT_EQ(info->frameCount, 50);
  EXPECT_NEAR(info->durationSeconds, 2.0, 0.05);  // slot 50 would be presented at 2.0 s
}

TEST(StreamingVideoEncoder, DropsTheNinthFrameInFlightWithoutTakingASlot) {
  TemporaryFolder folder;
  HeldQueue held;
  StreamingVideoEncoder encoder(folder.path() / "recording.mp4", 25, held.queue);
  for (int i = 0; i < 9; ++i) encoder.appendFrame(solidFrame(64, 48));
  EXPECT_EQ(encoder.inFlightFrames(), 8);
  EXPECT_EQ(encoder.frameIndex(), 8);
  held.letGo();
  encoder.finalize();
  EXPECT_EQ(encoder.appendedFrameCount(), 8);
  EXPECT_EQ(encoder.inFlightFrames(), 0);
}

TEST(StreamingVideoEncoder, GapFramesFillTheFirstSlotsOfAnEmptyVideoOnly) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording-2.mp4";
  StreamingVideoEncoder encoder(file, 25);
  encoder.appendGapFrames({{solidFrame(64, 48), 3}, {solidFrame(64, 48, {0, 0, 255, 255}), 0}});
  EXPECT_EQ(encoder.frameIndex(), 3);
  encoder.appendGapFrames({{solidFrame(64, 48), 5}});  // slots already handed out
  EXPECT_EQ(encoder.frameIndex(), 3);
  encoder.appendFrame(solidFrame(64, 48));
  EXPECT_EQ(encoder.frameIndex(), 4);
  encoder.finalize();
  encoder.appendFrame(solidFrame(64, 48));  // after finalizing: ignored
  EXPECT_EQ(encoder.frameIndex(), 4);
  EXPECT_EQ(encoder.appendedFrameCount(), 4);
  EXPECT_EQ(readVideoFileInfo(file)->frameCount, 4);

  StreamingVideoEncoder late(folder.path() / "late.mp4", 25);
  late.appendFrame(solidFrame(64, 48));
  late.appendGapFrames({{solidFrame(64, 48), 3}});
  EXPECT_EQ(late.frameIndex(), 1);
}

// Live frames after a gap take the slots after it; the last frame lasts its own slot and is
// not sent again when the file closes.
TEST(StreamingVideoEncoder, LiveFramesAfterGapFramesFollowTheGap) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording-2.mp4";
  StreamingVideoEncoder encoder(file, 25);
  encoder.appendGapFrames({{solidFrame(64, 48), 10}});
  encoder.appendFrame(solidFrame(64, 48));
  encoder.appendFrame(solidFrame(64, 48));
  EXPECT_EQ(encoder.frameIndex(), 12);
  EXPECT_DOUBLE_EQ(encoder.videoSeconds(), 0.48);
  encoder.finalize();
  EXPECT_EQ(encoder.frameIndex(), 12);
  EXPECT_EQ(encoder.appendedFrameCount(), 12);
  auto info = readVideoFileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frameCount, 12);
  EXPECT_NEAR(info->durationSeconds, 0.48, 0.001);
}

TEST(StreamingVideoEncoder, ScalesFramesOfAnotherSizeToTheVideo) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording.mp4";
  StreamingVideoEncoder encoder(file, 25);
  encoder.appendFrame(solidFrame(64, 48));
  encoder.appendFrame(solidFrame(640, 480));  // larger than the video's buffers
  encoder.appendFrame(solidFrame(33, 17));
  encoder.finalize();
  EXPECT_EQ(encoder.appendedFrameCount(), 3);
  auto info = readVideoFileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 64);
  EXPECT_EQ(info->height, 48);
}

// The picture of the video's frame `n` as RGB rows, decoded by ffmpeg; nothing without it.
std::optional<std::vector<std::uint8_t>> pictureRGB(const fs::path& file, int n) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return std::nullopt;
  const auto raw = file.parent_path() / "picture.rgb";
  const std::string command = "ffmpeg -v error -y -i '" + file.string() + "' -vf 'select=eq(n\\," +
                              std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(raw, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The first frame fixes the picture; a later one of another shape (the screen rotated) is
// scaled to fill the whole picture.
TEST(StreamingVideoEncoder, ALaterFrameOfAnotherShapeFillsThePicture) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording.mp4";
  StreamingVideoEncoder encoder(file, 25);
  encoder.appendFrame(solidFrame(65, 129, {255, 0, 0, 255}));  // a portrait screen, odd sides
  encoder.appendFrame(solidFrame(128, 96, {0, 0, 255, 255}));  // a red landscape frame
  encoder.finalize();
  auto info = readVideoFileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 64);
  EXPECT_EQ(info->height, 128);
  auto rgb = pictureRGB(file, 1);
  if (!rgb) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(rgb->size(), 64u * 128u * 3u);
  auto pixel = [&](int x, int y) { return &(*rgb)[(y * 64 + x) * 3]; };
  // Red from the top row to the bottom one and edge to edge: no bars.
  for (auto [x, y] : {std::pair{32, 2}, {32, 64}, {32, 125}, {2, 64}, {61, 64}}) {
    EXPECT_GT(pixel(x, y)[0], 200) << x << "," << y;
    EXPECT_LT(pixel(x, y)[2], 60) << x << "," << y;
  }
}

// A first frame the encoder will not open for leaves the encoder unconfigured, not failed: the
// next frame makes the writer, at its own size.
TEST(StreamingVideoEncoder, AWriterThatCannotBeMadeIsTriedAgainAtTheNextFrame) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording.mp4";
  StreamingVideoEncoder encoder(file, 25);
  encoder.appendFrame(solidFrame(1, 1));  // too small for a picture
  encoder.appendFrame(solidFrame(70000, 16));  // wider than the encoder takes
  encoder.appendFrame(solidFrame(70000, 16));  // the same refused size: not offered again
  while (encoder.inFlightFrames() > 0) std::this_thread::yield();
  EXPECT_FALSE(encoder.writerFailed());
  EXPECT_FALSE(fs::exists(file));
  encoder.appendFrame(solidFrame(64, 48));
  encoder.appendFrame(solidFrame(64, 48));
  encoder.finalize();
  EXPECT_TRUE(encoder.producedVideo());
  EXPECT_EQ(encoder.appendedFrameCount(), 2);
  auto info = readVideoFileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 64);
  EXPECT_EQ(info->height, 48);
}

TEST(StreamingVideoEncoder, AFailingWriterStopsAndItsFileIsRemoved) {
  TemporaryFolder folder;
  const auto file = folder.path() / "recording.mp4";
  // A file-size limit makes the writes fail as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 200'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  {
    StreamingVideoEncoder encoder(file, 25);
    for (int i = 0; i < 60 && !encoder.writerFailed(); ++i) {
      encoder.appendFrame(noiseFrame(320, 240, i + 1));
      while (encoder.inFlightFrames() > 0) std::this_thread::yield();
    }
    EXPECT_TRUE(encoder.writerFailed());
    const auto count = encoder.frameIndex();
    encoder.appendFrame(noiseFrame(320, 240, 99));
    EXPECT_EQ(encoder.frameIndex(), count);  // refused once failed
    encoder.finalize();
    EXPECT_FALSE(encoder.producedVideo());
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace quarnel::capture
