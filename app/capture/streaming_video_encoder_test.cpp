#include "app/capture/streaming_video_encoder.hpp"

#include <sys/resource.h>

#include <csignal>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"
#include "app/capture/video_file_info.hpp"
#include "base/serial_queue.hpp"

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
  // Every frame is to be written here, so each waits for a free slot: a slow build (the race
  // detector's) would otherwise shed frames, as a slow writer is meant to.
  for (int i = 0; i < 50; ++i) {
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
