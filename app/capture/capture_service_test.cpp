/*
 * Drives a CaptureService through whole sessions and checks what it leaves in memory and on disk:
 * numbered frames, video segments, session records and the folders retention keeps. Except in the
 * last test, a ServiceRig supplies the clock, executor, screen and free-byte count, so touch
 * expiry, video ticks, disk checks and retention happen when the test moves them on. The usual
 * path is to start a session, copy its folder path, record or capture, finish, and then read the
 * files back. Videos are checked by their frame counts, and in one case by the timestamps ffprobe
 * reports. Two tests mount a small volume, because they need a disk that is really full or tiny.
 */
#include "app/capture/capture_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_storage.hpp"
#include "app/capture/streaming_video_encoder.hpp"
#include "app/capture/testing/service_rig.hpp"
#include "app/capture/video_file_info.hpp"
#include "testing/manual_executor.hpp"
#include "testing/small_volume.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::capture {
namespace {

namespace fs = std::filesystem;
using testing::ServiceRig;
using testing::solidFrame;

// The id's text is also the name of the test's folder under the captures folder, so expected video
// paths below are built from kTest.string().
const base::Uuid kTest = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00");
// A second id gives nested sessions a folder of their own, which lets their retention be counted
// apart from the outer test's.
const base::Uuid kInner = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C01");

CaptureStepInfo step(int index) { return {index, "Step " + std::to_string(index), "Do it"}; }

// Sorted because directory iteration has no defined order, while the callers compare against a
// fixed list. A missing folder throws here and so fails the test.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Disabling must stop both ways of opening a session before anything touches the disk: even the
// captures folder is not created. With no session open, finishing has nothing to return.
TEST(CaptureService, DisabledServiceOpensNothing) {
  ServiceRig rig;
  rig.service->setEnabled(false);
  EXPECT_FALSE(rig.service->startSession(kTest, "T", rig.project.path()));
  EXPECT_FALSE(rig.service->beginStackedSession(kInner, "I", rig.project.path()));
  EXPECT_FALSE(fs::exists(CaptureStorage::capturesFolder(rig.project.path())));
  EXPECT_FALSE(rig.service->finishSession(CaptureSessionStatus::completed));
}

// The screenshot is passed as a callable, so the service can refuse a frame before paying for the
// picture. Of four calls with a limit of three, the fourth must not run the callable, which is why
// screenshotCalls stays at 3, level with the counter.
TEST(CaptureService, NumbersFramesAndStopsAtTheFrameLimitWithoutTakingAScreenshot) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  rig.service->configuration().maxFrames = 3;
  rig.service->startSession(kTest, "T", rig.project.path());
  for (int i = 0; i < 4; ++i) rig.service->captureFrame(step(i), CapturedFrameStatus::beforeStep, rig.shot());
  EXPECT_EQ(rig.screenshotCalls, 3);
  EXPECT_EQ(rig.service->frameCounter(), 3);
  EXPECT_EQ(filesIn(*rig.service->sessionDirectory()),
            (std::vector<std::string>{"frame_0001_beforeStep.jpg", "frame_0002_beforeStep.jpg", "frame_0003_beforeStep.jpg"}));
}

// A number is used up once there is an image to write, whether or not the write succeeds. Here
// frame 1 is written, the empty image takes no number, frame 2 is lost with the folder, frame 3 is
// written, the shed frame takes no number, and frame 4 follows. The session therefore lists 1, 3
// and 4.
TEST(CaptureService, AFailedFrameWriteLeavesAGapButShedFramesDoNot) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  rig.service->startSession(kTest, "T", rig.project.path());
  const auto folder = *rig.service->sessionDirectory();
  rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
  rig.service->captureFrame(step(0), CapturedFrameStatus::afterStep, [] { return CaptureImage(); });  // no image
  fs::remove_all(folder);  // the next write fails
  rig.service->captureFrame(step(1), CapturedFrameStatus::beforeStep, rig.shot());
  // The folder has to come back before the next capture, or that write would fail too and leave a
  // second gap.
  fs::create_directories(folder);
  rig.service->captureFrame(step(1), CapturedFrameStatus::afterStep, rig.shot());
  // One gigabyte is low enough to start shedding and six is enough to end it. Each change of the
  // figure takes effect at the explicit check that follows it.
  rig.freeBytes = 1'000'000'000;
  rig.service->checkDiskSpace();
  rig.service->captureFrame(step(2), CapturedFrameStatus::beforeStep, rig.shot());
  rig.freeBytes = 6'000'000'000;
  rig.service->recheckDiskSpace();
  rig.service->captureFrame(step(2), CapturedFrameStatus::afterStep, rig.shot());
  std::vector<std::string> names;
  for (const auto& frame : rig.service->currentSession()->frames) names.push_back(frame.imageFileName);
  EXPECT_EQ(names, (std::vector<std::string>{"frame_0001_beforeStep.jpg", "frame_0003_afterStep.jpg",
                                             "frame_0004_afterStep.jpg"}));
}

// A touch belongs to the step whose "before" picture shows the screen it landed on. It is attached
// to that frame even when an "after" frame has been captured since, so frames[0] gets the touches
// and frames[1] gets none.
TEST(CaptureService, TouchesGoToTheLastBeforeStepFrame) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  rig.service->startSession(kTest, "T", rig.project.path());
  rig.service->addTapIndicator(0.5, 0.5);  // no before frame yet: marker only
  EXPECT_EQ(rig.service->activeIndicators().size(), 1u);
  rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
  rig.service->captureFrame(step(0), CapturedFrameStatus::afterStep, rig.shot());
  rig.service->addTapIndicator(0.25, 0.75);
  rig.service->addDragIndicator(0.1, 0.2, 0.3, 0.4);
  rig.service->addScrollIndicator(ScrollIndicatorDirection::up, {0, 0, 1, 1});  // no touch
  const auto& frames = rig.service->currentSession()->frames;
  ASSERT_TRUE(frames[0].touches);
  // The tap at (0.5, 0.5) is absent because it came before there was a frame to hold it. A tap has
  // no end point, so its last two fields are empty, while the drag fills all four.
  EXPECT_EQ(*frames[0].touches, (std::vector<CapturedTouch>{{0.25, 0.75, {}, {}}, {0.1, 0.2, 0.3, 0.4}}));
  EXPECT_FALSE(frames[1].touches);
  // Four markers are live before this: two taps, the drag and the scroll. After 1.25 s both taps
  // are gone, and the new tap brings the remaining two up to three.
  rig.clock.advance(std::chrono::milliseconds(1250));
  rig.service->addTapIndicator(0.5, 0.5);  // the first taps have expired, the drag lives on
  EXPECT_EQ(rig.service->activeIndicators().size(), 3u);
}

// Runs the same session with and without a source of pictures. Without one no video frame is
// written, so the finished session must not name a file that a reader would then look for.
TEST(CaptureService, FinishedSessionNamesItsVideoOnlyWhenFramesWereWritten) {
  for (bool withScreen : {true, false}) {
    SCOPED_TRACE(withScreen);
    ServiceRig rig;
    if (!withScreen) rig.service->screenshotProvider = nullptr;
    rig.service->startSession(kTest, "T", rig.project.path());
    // Copied while the session is open, since currentSession() is empty after the finish and the
    // files are read after that.
    const auto folder = *rig.service->sessionDirectory();
    rig.record(1);
    auto finished = rig.service->finishSession(CaptureSessionStatus::completed);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->videoFileName.has_value(), withScreen);
    EXPECT_EQ(finished->finalStatus, CaptureSessionStatus::completed);
    // The record on disk must decode to exactly what finishSession() returned, so readers of the
    // folder see the same session as the caller.
    EXPECT_EQ(CaptureStorage::readSession(folder), finished);
    EXPECT_FALSE(rig.service->currentSession());
    EXPECT_FALSE(rig.service->isContinuousCaptureRunning());
    if (withScreen) {
      // One second of recording at the default 25 frames per second.
      EXPECT_EQ(readVideoFileInfo(folder / "recording.mp4")->frameCount, 25);
    }
  }
}

// What ffprobe reads of a video's first stream: its size and each frame's presentation time.
struct Probed {
  int width = 0, height = 0;
  // Seconds from the start of the video, in ascending order.
  std::vector<double> times;
};
// Returns nothing when ffprobe is not on the path, when the pipe cannot be opened or when ffprobe
// exits with an error. The caller skips its last checks then, after the service's own results have
// already been asserted.
std::optional<Probed> probeVideo(const fs::path& file) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height:packet=pts_time "
                              "-of json '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buffer[4096];
  // Reads until end of file before closing the pipe, so that ffprobe can write its whole output
  // and exit by itself. Its exit status is then meaningful.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  const auto json = nlohmann::json::parse(text);
  Probed probed;
  probed.width = json.at("streams").at(0).at("width");
  probed.height = json.at("streams").at(0).at("height");
  // ffprobe writes pts_time as a JSON string, so it is parsed as text and not read as a number.
  for (const auto& packet : json.at("packets")) probed.times.push_back(std::stod(packet.at("pts_time").get<std::string>()));
  // Packets are listed in the order they are stored, which differs from display order when the
  // encoder reorders frames. The test compares display times, hence the sort.
  std::sort(probed.times.begin(), probed.times.end());
  return probed;
}

// The main loop runs the capture's ticks unevenly (a busy loop gives one frame for a second of
// the clock) and the screen changes size: the video still shows frame n at n ÷ 25 s, at the
// first frame's size rounded down to even, and no picture is sent again when it closes. A
// nested test's stretch of it is counted in frames too.
TEST(CaptureService, TheVideoPlacesFramesByTheirOrderAtTheFirstFramesEvenSize) {
  ServiceRig rig;
  rig.screen = solidFrame(65, 49);
  rig.service->startSession(kTest, "Outer", rig.project.path());
  const auto folder = *rig.service->sessionDirectory();
  // Moves the session's clock and the executor separately: the clock jumps by clockMs, but the
  // executor passes just one frame interval, so each call yields one frame however long the loop
  // stalled. Waiting until no frame is in flight keeps the next tick from meeting a busy encoder.
  auto tick = [&](int clockMs) {
    rig.clock.advance(std::chrono::milliseconds(clockMs));
    rig.executor->passTime(rig.service->frameInterval());  // the loop's next turn falls due
    rig.executor->runDue();
    while (rig.service->streamingEncoder()->inFlightFrames() > 0) std::this_thread::yield();
  };
  rig.executor->runDue();  // frame 0
  tick(40);
  tick(1000);  // a stalled loop
  rig.screen = solidFrame(128, 96);
  tick(40);
  auto inner = rig.service->beginStackedSession(kInner, "Inner", rig.project.path());
  ASSERT_TRUE(inner && inner->videoRanges);
  // Four frames precede the nested session: the first one and three ticks. Its range starts at 4 ÷
  // 25 = 0.16 s, although the clock has moved 1.08 s.
  EXPECT_DOUBLE_EQ((*inner->videoRanges)[0].startSeconds, 4 / 25.0);
  rig.screen = solidFrame(33, 17);
  tick(300);
  tick(40);
  auto ended = rig.service->endStackedSession(CaptureSessionStatus::completed);
  ASSERT_TRUE(ended);
  // Two more ticks bring the count to six, so the stretch ends at 6 ÷ 25 = 0.24 s. The 300 ms on
  // the clock does not lengthen it.
  EXPECT_DOUBLE_EQ(*(*ended->videoRanges)[0].endSeconds, 6 / 25.0);
  rig.clock.advance(std::chrono::seconds(3));  // the run ends well after its last frame
  auto finished = rig.service->finishSession(CaptureSessionStatus::completed);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->videoFileName, "recording.mp4");

  auto probed = probeVideo(folder / "recording.mp4");
  if (!probed) GTEST_SKIP() << "ffprobe is not installed";
  // 65 by 49 rounds down to 64 by 48, and the later 128 by 96 and 33 by 17 screens do not change
  // it.
  EXPECT_EQ(probed->width, 64);
  EXPECT_EQ(probed->height, 48);
  // Six frames, 0 to 5, each 0.04 s after the last. A seventh time here would mean that the three
  // idle seconds before the finish had added a picture.
  const std::vector<double> want{0, 0.04, 0.08, 0.12, 0.16, 0.2};
  ASSERT_EQ(probed->times.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(probed->times[i], want[i], 1e-6) << "frame " << i;
}

// A nested session has no video file of its own. It points into the outer recording by a path
// relative to the captures folder and a stretch of seconds: it opens after 2 s of recording and
// closes after 3 s.
TEST(CaptureService, NestedSessionsShareTheOuterVideo) {
  ServiceRig rig;
  rig.service->startSession(kTest, "Outer", rig.project.path());
  const auto outerFolder = *rig.service->sessionDirectory();
  rig.record(2);
  auto inner = rig.service->beginStackedSession(kInner, "Inner", rig.project.path());
  ASSERT_TRUE(inner);
  ASSERT_TRUE(inner->videoRanges);
  EXPECT_DOUBLE_EQ((*inner->videoRanges)[0].startSeconds, 2.0);
  EXPECT_EQ((*inner->videoRanges)[0].path, kTest.string() + "/" + outerFolder.filename().string() + "/recording.mp4");
  rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
  rig.record(1);
  auto ended = rig.service->endStackedSession(CaptureSessionStatus::completed);
  ASSERT_TRUE(ended);
  EXPECT_DOUBLE_EQ(*(*ended->videoRanges)[0].endSeconds, 3.0);
  // Still frames go to the session on top of the stack, so the one captured here must not appear
  // in the outer session.
  EXPECT_EQ(ended->frames.size(), 1u);
  EXPECT_EQ(rig.service->currentSession()->testName, "Outer");
  EXPECT_TRUE(rig.service->currentSession()->frames.empty());
  EXPECT_FALSE(rig.service->endStackedSession(CaptureSessionStatus::completed));  // empty stack
  auto outer = rig.service->finishSession(CaptureSessionStatus::completed);
  EXPECT_EQ(outer->videoFileName, "recording.mp4");

  // Retention is queued on the executor and not run inside endStackedSession(). The nested test's
  // single session must survive it.
  rig.executor->runDue();  // the nested test's retention pass
  EXPECT_EQ(CaptureStorage::sessionDirectories(kInner, rig.project.path()).size(), 1u);
}

// When the stream dries up, the current segment closes and later pictures are buffered. Recovery
// opens recording-2.mp4 and writes the buffer first, so the gap is visible in the new segment.
TEST(CaptureService, StreamFamineAndRecoveryStartANumberedSegmentWithTheGapFilled) {
  ServiceRig rig;
  rig.service->startSession(kTest, "T", rig.project.path());
  const auto folder = *rig.service->sessionDirectory();
  rig.record(2);
  rig.service->beginStreamFamineShed();
  rig.service->beginStreamFamineShed();  // a second report changes nothing
  EXPECT_TRUE(rig.service->streamFamineShedActive.value());
  EXPECT_TRUE(rig.service->currentSession()->capturePausedStreamFamine);
  // One frame more than the buffer holds: 41 go in and 40 are kept.
  for (int i = 0; i < 41; ++i) {
    rig.service->bufferFamineGapFrame(*solidFrame(64, 48));
    rig.clock.advance(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(rig.service->bufferedGapFrames(), 40u);
  rig.service->endStreamFamineShed();
  EXPECT_FALSE(rig.service->streamFamineShedActive.value());
  // 40 gap frames each held 0.1 s, 2.5 frames rounded away from zero to 3.
  EXPECT_EQ(rig.service->streamingEncoder()->frameIndex(), 40 * 3);
  rig.record(1);
  auto finished = rig.service->finishSession(CaptureSessionStatus::completed);
  const std::string prefix = kTest.string() + "/" + folder.filename().string() + "/";
  // Both ranges start at 0 because each counts from the start of its own file, and neither has an
  // end since the session uses the files to their last frame.
  EXPECT_EQ(finished->videoRanges, (std::vector<CaptureVideoRange>{{prefix + "recording.mp4", 0, {}},
                                                                   {prefix + "recording-2.mp4", 0, {}}}));
  // With more than one segment the ranges carry the names, and the single-file field stays empty.
  EXPECT_FALSE(finished->videoFileName);
  EXPECT_EQ(readVideoFileInfo(folder / "recording.mp4")->frameCount, 50);
  // 120 frames from the buffered gap, then one second of live recording at 25 frames per second.
  EXPECT_EQ(readVideoFileInfo(folder / "recording-2.mp4")->frameCount, 120 + 25);
}

// The session starts with segment 1 and each recovery opens the next, so the fifth round opens the
// sixth. Rounds six and seven find the limit reached and open none.
TEST(CaptureService, StopsStartingSegmentsAfterTheSixth) {
  ServiceRig rig;
  rig.service->startSession(kTest, "T", rig.project.path());
  for (int i = 0; i < 7; ++i) {
    rig.record(0.2);
    rig.service->beginStreamFamineShed();
    rig.service->endStreamFamineShed();
  }
  EXPECT_EQ(rig.service->suiteVideoSegments().size(), 6u);
  // The entries are paths, so only the last 15 characters are compared, the length of
  // "recording-6.mp4".
  EXPECT_EQ(rig.service->suiteVideoSegments().back().substr(rig.service->suiteVideoSegments().back().size() - 15),
            "recording-6.mp4");
  // Without a new segment to record into, the shed is not lifted even though the stream came back.
  EXPECT_TRUE(rig.service->streamFamineShedActive.value());
}

// A segment opened while a nested session is on top belongs to the outer recording as well. It
// must stay open when the nested session ends, take the outer session's later frames and be closed
// by finishSession().
TEST(CaptureService, ASegmentStartedDuringANestedSessionIsFinalizedAndKept) {
  ServiceRig rig;
  rig.service->startSession(kTest, "Outer", rig.project.path());
  const auto folder = *rig.service->sessionDirectory();
  rig.record(1);
  rig.service->beginStackedSession(kInner, "Inner", rig.project.path());
  rig.service->beginStreamFamineShed();
  auto famished = rig.service->beginStackedSession(kInner, "Deeper", rig.project.path());
  // Opened during the famine, this session has no running video to point into, so it carries the
  // paused flag in place of a range.
  EXPECT_FALSE(famished->videoRanges);
  EXPECT_TRUE(famished->capturePausedStreamFamine);
  rig.service->endStackedSession(CaptureSessionStatus::completed);
  rig.service->endStreamFamineShed();
  EXPECT_EQ(rig.service->currentSession()->videoRanges->back().path.substr(rig.service->currentSession()->videoRanges->back().path.size() - 15), "recording-2.mp4");
  rig.record(1);
  rig.service->endStackedSession(CaptureSessionStatus::completed);
  rig.record(1);
  auto outer = rig.service->finishSession(CaptureSessionStatus::completed);
  ASSERT_TRUE(outer->videoRanges);
  EXPECT_EQ(outer->videoRanges->size(), 2u);
  auto second = readVideoFileInfo(folder / "recording-2.mp4");
  ASSERT_TRUE(second);  // finalized: it opens and has its frames
  // One second recorded inside the nested session and one after it, both in the same file: 2 × 25
  // frames.
  EXPECT_EQ(second->frameCount, 50);
}

// Shedding starts and ends at different amounts of free space, so a disk hovering near one figure
// does not switch capture on and off. 3.9 GB starts it, 4.5 GB is not enough to end it and 5 GB
// is.
TEST(CaptureService, LowDiskShedsFramesAndVideoAndResumesFramesAtFiveGigabytes) {
  ServiceRig rig;
  rig.service->startSession(kTest, "T", rig.project.path());
  const auto folder = *rig.service->sessionDirectory();
  rig.record(1);
  rig.freeBytes = 3'900'000'000;
  rig.record(5);  // the next periodic check finds the disk short
  EXPECT_TRUE(rig.service->lowDiskShedActive.value());
  EXPECT_TRUE(rig.service->currentSession()->capturePausedLowDisk);
  EXPECT_TRUE(rig.service->isDiskRecoveryPollRunning());
  rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
  // Zero also shows that the video's pictures from record() are not counted here; screenshotCalls
  // follows the still frames alone.
  EXPECT_EQ(rig.screenshotCalls, 0);

  rig.freeBytes = 4'500'000'000;  // above the start threshold, below the recovery one
  rig.record(31);
  EXPECT_TRUE(rig.service->lowDiskShedActive.value());
  rig.freeBytes = 5'000'000'000;
  rig.record(30);
  EXPECT_FALSE(rig.service->lowDiskShedActive.value());
  rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
  EXPECT_EQ(rig.service->frameCounter(), 1);
  EXPECT_EQ(rig.service->streamingEncoder(), nullptr);  // the video stays off this session

  rig.freeBytes = 1'000'000'000;
  rig.service->finishSession(CaptureSessionStatus::completed);
  rig.service->startSession(kTest, "T", rig.project.path());
  // A session that starts on a short disk is flagged at once and gets no encoder, without waiting
  // for a periodic check.
  EXPECT_TRUE(rig.service->currentSession()->capturePausedLowDisk);
  EXPECT_EQ(rig.service->streamingEncoder(), nullptr);
  // Reads the first session's video, which shedding cut short. It must still have been closed
  // properly and open with its frames.
  EXPECT_GT(readVideoFileInfo(folder / "recording.mp4")->frameCount, 0);
}

// 1000 ÷ 25 is exactly 40 ms, while 1000 ÷ 30 = 33.3 ms becomes 33.
TEST(CaptureService, FrameIntervalIsWholeMilliseconds) {
  ServiceRig rig;
  EXPECT_EQ(rig.service->frameInterval().count(), 40);
  rig.service->configuration().videoFPS = 30;
  EXPECT_EQ(rig.service->frameInterval().count(), 33);
}


TEST(CaptureService, RetentionNeverDeletesThroughALinkedTestFolder) {
  // A project from a repository or an archive can carry a link where a test's captures go.
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  // With a limit of one, each later run has something to delete, so retention really tries its
  // hand at the linked folder.
  rig.service->configuration().maxSessionsPerTest = 1;
  quarnel::testing::TemporaryHome elsewhere;
  const auto decoy = elsewhere.root() / "decoy";
  for (auto name : {"a", "b", "2025-01-01_00-00-00_abcdef01"}) fs::create_directories(decoy / name);
  fs::create_directories(CaptureStorage::capturesFolder(rig.project.path()));
  // The link's parent has to exist first, which is why the captures folder is created by hand
  // before any session starts.
  fs::create_directory_symlink(decoy, CaptureStorage::testFolder(kTest, rig.project.path()));
  for (int run = 0; run < 3; ++run) {
    rig.service->startSession(kTest, "T", rig.project.path());
    rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
    rig.service->finishSession(CaptureSessionStatus::completed);
    rig.clock.advance(std::chrono::seconds(5));
    rig.executor->runDue();  // retention
  }
  for (auto name : {"a", "b", "2025-01-01_00-00-00_abcdef01"}) EXPECT_TRUE(fs::exists(decoy / name)) << name;
}

// Writing the session record can fail at the finish. The service then holds it in memory and tries
// again from the executor, so the result of a run is not lost to a disk that was full for a while.
TEST(CaptureService, AFullDiskKeepsTheSessionRecordUntilThereIsRoomAgain) {
  ServiceRig rig;
  rig.service->configuration().generateVideo = false;
  quarnel::testing::SmallVolume volume(CaptureStorage::capturesFolder(rig.project.path()), 256 * 1024);
  if (!volume.mounted()) {
    if (volume.ranInAMountNamespace()) return;
    GTEST_SKIP() << volume.whyNotMounted();
  }
  rig.service->startSession(kTest, "T", rig.project.path());
  const auto folder = *rig.service->sessionDirectory();
  rig.service->captureFrame(step(0), CapturedFrameStatus::beforeStep, rig.shot());
  // Filled after the frame was captured, so that what fails for want of room is the session
  // record.
  volume.fill();
  rig.service->finishSession(CaptureSessionStatus::completed);
  EXPECT_FALSE(fs::exists(folder / kSessionFileName));  // no room
  EXPECT_EQ(rig.service->unwrittenSessionFiles(), 1u);
  rig.executor->advance(std::chrono::seconds(5));  // still no room: it waits on
  EXPECT_EQ(rig.service->unwrittenSessionFiles(), 1u);
  volume.drain();
  rig.executor->advance(std::chrono::seconds(5));
  EXPECT_EQ(rig.service->unwrittenSessionFiles(), 0u);
  auto kept = CaptureStorage::readSession(folder);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->finalStatus, CaptureSessionStatus::completed);
}

// Builds the service without the rig, because the rig's free-byte figure would hide which volume
// is measured. The project folder is itself the mounted volume, and its 1 MB is far below the
// level where shedding starts.
TEST(CaptureService, TheLowDiskGuardMeasuresTheVolumeThatHoldsTheCaptures) {
  testing::TemporaryFolder project;
  quarnel::testing::SmallVolume volume(project.path() / "Shop", 1024 * 1024);
  if (!volume.mounted()) {
    if (volume.ranInAMountNamespace()) return;
    GTEST_SKIP() << volume.whyNotMounted();
  }
  auto executor = std::make_shared<quarnel::testing::ManualExecutor>();
  base::ManualClock clock{*base::parseIso8601("2025-10-05T01:30:00Z")};
  CaptureService::Dependencies dependencies;
  dependencies.mainExecutor = executor;
  // The service gets a pointer to this clock, so the clock is declared first and outlives it.
  dependencies.clock = &clock;
  CaptureService service(std::move(dependencies));  // the real free-space probe
  service.configuration().generateVideo = false;
  service.startSession(kTest, "T", volume.folder());
  EXPECT_TRUE(service.lowDiskShedActive.value());  // 1 MB, whatever the home's volume has
  service.finishSession(CaptureSessionStatus::completed);
}

}  // namespace
}  // namespace quarnel::capture
