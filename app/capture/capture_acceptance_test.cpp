// Whole recordings on a manual clock: rendered stand-in screens go through the engine's hooks
// into the capture service, and what lands on disk is read back the way its readers read it:
// the session file byte for byte, the video by ffprobe, a step's images by quarnel-mcp's
// step-trace reader, and the joined video by the playback model.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app/capture/capture_playback_model.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/capture/engine_capture_hooks.hpp"
#include "app/capture/low_disk_banner_model.hpp"
#include "app/capture/testing/service_rig.hpp"
#include "app/capture/video_file_info.hpp"
#include "app/vision/image_utils.hpp"
#include "mcp/trace_image_reader.hpp"
#include "testing/screen_render/screen_render.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::capture {
namespace {

namespace fs = std::filesystem;
using testing::PinnedTimeZone;
using testing::ServiceRig;
using testing::shotOf;

const base::Uuid kTest = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00");
const base::Uuid kInner = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C01");

CaptureImage renderedScreen(const std::string& title, const std::string& button) {
  quarnel::testing::Screen screen;
  screen.width = 540;
  screen.height = 1200;
  screen.elements = {{title, {40, 120, 460, 80}},
                     {button, {120, 680, 300, 80}, quarnel::testing::ElementShape::roundedRectangle, {40, 110, 220}}};
  auto image = vision::ImageUtils::imageFromData(quarnel::testing::renderScreen(screen).png);
  return std::make_shared<const vision::Image>(std::move(*image));
}

// ffprobe's view of the first video stream, "key=value" per line; nothing without ffprobe.
std::optional<std::string> ffprobe(const fs::path& file) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command = "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                              "stream=codec_name,profile,width,height,nb_read_packets -of default=nw=1 '" +
                              file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  return output;
}

TEST(CaptureRecording, SixtySecondsWithATapAndADragLeaveTheSessionTheVideoAndTheTrace) {
  PinnedTimeZone zone("Australia/Adelaide");
  ServiceRig rig(/*countingIdsForGolden=*/true);
  EngineCaptureHooks hooks(rig.executor, *rig.service);
  const auto login = renderedScreen("Welcome back", "Log in");
  const auto home = renderedScreen("Your orders", "New order");
  rig.screen = login;

  hooks.startCaptureSession(kTest, "Sign in", rig.project.path(), [&] { return rig.screen; });
  rig.executor->runDue();
  const fs::path folder = *rig.service->sessionDirectory();

  hooks.captureBeforeStep(0, "Tap Log in", "Tap the \"Log in\" button", shotOf(login));
  hooks.recordTouchIndicator({0.49, 0.59, 0.02, 0.02});
  rig.record(2);
  rig.screen = home;
  hooks.captureAfterStep(0, "Tap Log in", "Tap the \"Log in\" button", shotOf(home));
  rig.record(28);
  hooks.captureBeforeStep(1, "Drag the list", "Drag the order list up", shotOf(home));
  rig.executor->runDue();
  rig.service->addDragIndicator(0.5, 0.8, 0.5, 0.3);
  rig.record(2);
  hooks.captureOnFailure(1, "Drag the list", "Drag the order list up", shotOf(home));
  rig.record(28);
  hooks.finishCaptureSession(automation::CaptureHooks::RunEnd::failed);
  rig.executor->runDue();

  EXPECT_EQ(folder.filename(), "2025-10-05_12-00-00_00000000");
  auto written = base::readFile(folder / kSessionFileName);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, quarnel::testing::readSourceFile("app/capture/testdata/sixty_second_session.json"));

  auto probe = ffprobe(folder / kRecordingFileName);
  if (!probe) GTEST_SKIP() << "ffprobe is not installed";
  EXPECT_EQ(*probe, "codec_name=h264\nprofile=High\nwidth=540\nheight=1200\nnb_read_packets=1501\n");  // 0 s to 60 s, both ends

  auto blocks = mcp::TraceImageReader::blocks(folder.string(), 0);
  ASSERT_EQ(blocks.size(), 3u);
  const auto& caption = std::get<mcp::ContentBlock::Text>(blocks[0].value).text;
  EXPECT_NE(caption.find("before"), std::string::npos) << caption;
  EXPECT_NE(caption.find("corner brackets"), std::string::npos) << caption;
  EXPECT_TRUE(std::holds_alternative<mcp::ContentBlock::Image>(blocks[1].value));
  EXPECT_TRUE(std::holds_alternative<mcp::ContentBlock::Image>(blocks[2].value));
  EXPECT_NE(std::get<mcp::ContentBlock::Image>(blocks[1].value).data,
            std::get<mcp::ContentBlock::Image>(blocks[2].value).data);
}

// ffprobe's length of the whole file in seconds; nothing without ffprobe.
std::optional<double> ffprobeDuration(const fs::path& file) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command =
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  char buffer[64] = {};
  const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  ::pclose(pipe);
  if (!read) return std::nullopt;
  return std::strtod(buffer, nullptr);
}

// The video runs at its constant rate whatever the screen's pace: each frame the slow screen
// gave is one slot, so eight seconds of it play for as many slots as it gave frames.
TEST(CaptureRecording, AnEightSecondSessionOnASlowScreenPlaysOneSlotPerFrame) {
  ServiceRig rig;
  // Each screenshot of the device takes 120 ms, three times the 40 ms frame interval, and
  // every fourth one longer still while the writer is busy.
  int shots = 0;
  rig.service->screenshotProvider = [&] {
    rig.clock.advance(std::chrono::milliseconds(++shots % 4 ? 120 : 300));
    return rig.screen;
  };
  rig.service->startSession(kTest, "Slow", rig.project.path());
  const fs::path folder = *rig.service->sessionDirectory();
  const auto started = rig.clock.now();
  while (rig.clock.now() - started < std::chrono::seconds(8)) rig.record(0.04);
  auto session = rig.service->finishSession(CaptureSessionStatus::completed);
  ASSERT_TRUE(session && session->videoFileName);
  const double sessionSeconds = std::chrono::duration<double>(*session->endTime - session->startTime).count();
  EXPECT_NEAR(sessionSeconds, 8.0, 0.3);
  const auto frames = readVideoFileInfo(folder / kRecordingFileName)->frameCount;
  EXPECT_LT(frames, 8 * 25 / 3);  // far fewer than 25 a second
  EXPECT_EQ(frames, shots);

  auto probed = ffprobeDuration(folder / kRecordingFileName);
  if (!probed) GTEST_SKIP() << "ffprobe is not installed";
  EXPECT_NEAR(*probed, frames / 25.0, 1e-6);

  CapturePlaybackModel playback(*session, rig.project.path(), nullptr);
  playback.setupPlayer();
  ASSERT_TRUE(playback.plan());
  EXPECT_NEAR(playback.plan()->durationSeconds(), *probed, 1.0 / 25);
}

TEST(CaptureRecording, AFamineInANestedRunGivesASecondSegmentThatPlaysAfterTheFirst) {
  PinnedTimeZone zone("Australia/Adelaide");
  ServiceRig rig;
  rig.service->startSession(kTest, "Outer", rig.project.path());
  const fs::path outerFolder = *rig.service->sessionDirectory();
  rig.record(2);
  auto inner = rig.service->beginStackedSession(kInner, "Inner", rig.project.path());
  const fs::path innerFolder = *rig.service->sessionDirectory();
  rig.record(2);
  rig.service->beginStreamFamineShed();
  for (int i = 0; i < 6; ++i) {  // the engine's fresh screenshots while the stream starves
    rig.service->bufferFamineGapFrame(*rig.screen);
    rig.clock.advance(std::chrono::milliseconds(500));
    rig.executor->passTime(std::chrono::milliseconds(500));
  }
  rig.service->endStreamFamineShed();
  rig.record(3);
  rig.service->endStackedSession(CaptureSessionStatus::completed);
  auto outer = rig.service->finishSession(CaptureSessionStatus::completed);

  // Six gap frames held 0.5 s each (12.5 frames, rounded to 13) before 3 s of live frames.
  auto segment = readVideoFileInfo(outerFolder / "recording-2.mp4");
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->frameCount, 6 * 13 + 75);

  auto nested = CaptureStorage::readSession(innerFolder);
  ASSERT_TRUE(nested);
  EXPECT_TRUE(nested->capturePausedStreamFamine);
  const std::string prefix = kTest.string() + "/" + outerFolder.filename().string() + "/";
  EXPECT_EQ(nested->videoRanges, (std::vector<CaptureVideoRange>{{prefix + "recording.mp4", 2, 4},
                                                                 {prefix + "recording-2.mp4", 0, 153 / 25.0}}));
  ASSERT_TRUE(outer->videoRanges);
  EXPECT_EQ(outer->videoRanges->size(), 2u);

  CapturePlaybackModel playback(*nested, rig.project.path(), nullptr);
  playback.setupPlayer();
  ASSERT_TRUE(playback.plan());
  EXPECT_NEAR(playback.plan()->durationSeconds(), 2 + 153 / 25.0, 0.05);
}

TEST(CaptureRecording, TwoRangesOfRealFilesPlayFiftyFiveSeconds) {
  testing::TemporaryFolder folder;
  auto write = [&](const char* name, int frames) {
    StreamingVideoEncoder encoder(folder.path() / name, 25);
    for (int i = 0; i < frames; ++i) {
      encoder.appendFrame(testing::solidFrame(32, 32, {double(i % 255), 0, 0, 255}));
      while (encoder.inFlightFrames() > 0) std::this_thread::yield();
    }
    encoder.finalize();
  };
  write("a.mp4", 60 * 25);
  write("b.mp4", 25 * 25);
  auto plan = makeJoinedPlan({{folder.path() / "a.mp4", 10, 40}, {folder.path() / "b.mp4", 0, std::nullopt}},
                             videoFileDuration);
  ASSERT_TRUE(plan);
  EXPECT_NEAR(plan->durationSeconds(), 55, 0.05);
}

TEST(CaptureRecording, LowDiskPausesCaptureShowsTheBannerAndResumesAtFiveGigabytes) {
  ServiceRig rig;
  LowDiskCaptureBannerModel banner(rig.service->lowDiskShedActive);
  rig.service->startSession(kTest, "T", rig.project.path());
  rig.record(1);
  rig.freeBytes = 3'000'000'000;
  rig.record(5);
  EXPECT_TRUE(banner.visible.value());
  rig.service->captureFrame({0, "a", ""}, CapturedFrameStatus::beforeStep, [&] { return rig.screen; });
  EXPECT_EQ(rig.service->frameCounter(), 0);
  rig.freeBytes = 4'999'999'999;
  rig.record(31);
  EXPECT_TRUE(banner.visible.value());
  rig.freeBytes = 5'000'000'000;
  rig.record(30);
  EXPECT_FALSE(banner.visible.value());
  rig.service->captureFrame({0, "a", ""}, CapturedFrameStatus::beforeStep, [&] { return rig.screen; });
  EXPECT_EQ(rig.service->frameCounter(), 1);
  auto finished = rig.service->finishSession(CaptureSessionStatus::completed);
  EXPECT_TRUE(finished->capturePausedLowDisk);
  EXPECT_FALSE(finished->videoFileName);  // its encoder went with the shed
}

}  // namespace
}  // namespace quarnel::capture
