// The Qt-free models of the low-disk banner, the frame gallery and capture playback.
#include <gtest/gtest.h>

#include "app/capture/capture_playback_model.hpp"
#include "app/capture/frame_gallery_model.hpp"
#include "app/capture/low_disk_banner_model.hpp"
#include "app/capture/testing/capture_fixtures.hpp"
#include "app/vision/image_utils.hpp"

namespace quarnel::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::makeSession;
using testing::solidFrame;
using testing::storeSession;
using testing::TemporaryFolder;

// Fixed start time, so that the durations and seek positions below are exact offsets from it. The
// dereference relies on the literal parsing.
const base::Date kStart = *base::parseIso8601("2025-03-14T08:00:00Z");

// The banner shows while shedding is on and not dismissed. A dismissal lasts for one episode only:
// shedding going off clears it, so the next switch to on shows the banner again without any other
// call.
TEST(LowDiskCaptureBanner, ShowsEachEpisodeUntilHiddenAndComesBackAtTheNext) {
  base::Observable<bool> shedding{false};
  LowDiskCaptureBannerModel banner(shedding);
  EXPECT_FALSE(banner.visible.value());
  shedding.set(true);
  EXPECT_TRUE(banner.visible.value());
  banner.dismiss();
  EXPECT_FALSE(banner.visible.value());
  shedding.set(false);
  EXPECT_FALSE(banner.dismissed());  // reset when the episode ends
  shedding.set(true);
  EXPECT_TRUE(banner.visible.value());
  shedding.set(false);
  EXPECT_FALSE(banner.visible.value());

  // A model built in the middle of an episode has to take the current value at construction, since
  // no change will arrive to tell it.
  base::Observable<bool> already{true};
  EXPECT_TRUE(LowDiskCaptureBannerModel(already).visible.value());
}

TEST(LowDiskCaptureBanner, MessageNamesTheRecoveryThresholdInFileStyle) {
  const std::string message = LowDiskCaptureBannerModel::message();
  EXPECT_TRUE(message.ends_with("once at least 5 GB is free.")) << message;
  // Units are decimal: 1,500,000 / 1,000,000 gives 1.5, where a division by 1,048,576 would give
  // about 1.4. Below 1,000 the plain count is shown.
  EXPECT_EQ(fileStyleByteCount(1'500'000), "1.5 MB");
  EXPECT_EQ(fileStyleByteCount(999), "999 bytes");
}

// The session is stored before any frame is added, so `addFrames` changes only the in-memory
// record and, if asked, the image files beside it. The models write their selection back into
// `selected`, which is why the tests can read it after stepping.
class FrameGalleryTest : public ::testing::Test {
 protected:
  TemporaryFolder project;
  CaptureSession session = makeSession(kStart);
  fs::path folder;
  int selected = 0;

  void SetUp() override { folder = storeSession(project.path(), session); }

  // Step indexes start at 0 and file names at 1. A second call starts over, repeating indexes and
  // names, which is harmless only where a test looks at the count alone. Without files no image is
  // encoded, which keeps such tests quick.
  void addFrames(int count, bool withFiles = true) {
    for (int i = 0; i < count; ++i) {
      const std::string name = frameFileName(i + 1, CapturedFrameStatus::beforeStep);
      if (withFiles)
        base::writeFileAtomically(folder / name,
                                  *vision::ImageUtils::encodeWithProperties(*solidFrame(1179, 2556), 0.8));
      session.frames.push_back({base::Uuid::random(), kStart, i, "Tap " + std::to_string(i), "desc",
                                CapturedFrameStatus::beforeStep, name, {}});
    }
  }
};

// Ten frames give no slider, eleven do. The maximum is the last index and not the count, hence 10
// for eleven frames.
TEST_F(FrameGalleryTest, SliderAppearsFromElevenFrames) {
  addFrames(10, false);
  EXPECT_FALSE(FrameGalleryModel(session, folder, selected).showsSlider());
  addFrames(1, false);
  FrameGalleryModel gallery(session, folder, selected);
  EXPECT_TRUE(gallery.showsSlider());
  EXPECT_EQ(gallery.sliderMaximum(), 10);
}

TEST_F(FrameGalleryTest, ZoomStaysWithinItsLimitsAndPinchIsAbsolute) {
  FrameGalleryModel gallery(session, folder, selected);
  struct Case {
    std::function<void()> act;
    const char* text;
  };
  // The cases share one gallery and run in order, so each starts from the zoom the one before
  // left. Zooming out at 50% and in from 390% must stop at the limits. Pinching to 3.0 and then
  // 1.1 gives 110%, not 330%, because a pinch sets the zoom and does not multiply it.
  for (const auto& [act, text] : std::vector<Case>{{[&] { gallery.pinch(0.5); gallery.zoomOut(); }, "50%"},
                                                   {[&] { gallery.pinch(3.9); gallery.zoomIn(); }, "400%"},
                                                   {[&] { gallery.pinch(0.75); }, "75%"},
                                                   {[&] { gallery.pinch(5); }, "400%"},
                                                   {[&] { gallery.pinch(3.0); gallery.pinch(1.1); }, "110%"},
                                                   {[&] { gallery.resetZoom(); }, "100%"}}) {
    act();
    EXPECT_EQ(gallery.zoomText(), text);
  }
}

TEST_F(FrameGalleryTest, SteppingIsBoundedAndScrollsOnlyOnChanges) {
  addFrames(3);
  selected = 0;
  FrameGalleryModel gallery(session, folder, selected);
  std::vector<int> scrolled;
  // Records each scroll request. Three calls of `next` over three frames move 0 to 1 to 2 and then
  // stay, so only rows 1 and 2 may arrive.
  gallery.scrollToRow = [&](int row) { scrolled.push_back(row); };
  EXPECT_FALSE(gallery.canGoPrevious());
  EXPECT_EQ(gallery.positionText(), "1 of 3");
  EXPECT_EQ(gallery.frameBarTitle(), "Step 1: Tap 0");
  EXPECT_EQ(FrameGalleryModel::rowTitle(0), "Frame 1");
  // The literal is split because a hex escape takes every hex digit that follows: joined, the
  // digits of 2556 would become part of \x97. The two bytes are the UTF-8 multiplication sign.
  EXPECT_EQ(gallery.sizeText(), "1179\xC3\x97" "2556");
  gallery.next();
  gallery.next();
  EXPECT_FALSE(gallery.canGoNext());
  gallery.next();
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(scrolled, (std::vector<int>{1, 2}));

  // A separate selection is needed, since `selected` is 2 by now and would point past the only
  // frame.
  int single = 0;
  session.frames.resize(1);
  FrameGalleryModel one(session, folder, single);
  EXPECT_FALSE(one.canGoPrevious());
  EXPECT_FALSE(one.canGoNext());
}

TEST_F(FrameGalleryTest, MissingFilesGivePlaceholdersAndThumbnailsAreMadeOnce) {
  addFrames(2);
  fs::remove(folder / session.frames[1].imageFileName);
  selected = 1;
  FrameGalleryModel gallery(session, folder, selected);
  EXPECT_FALSE(gallery.currentImage());  // "No Frame Selected", the frame bar still describes it
  EXPECT_EQ(gallery.frameBarTitle(), "Step 2: Tap 1");
  EXPECT_EQ(gallery.sizeText(), "");
  EXPECT_EQ(gallery.thumbnail(1), nullptr);

  auto thumbnail = gallery.thumbnail(0);
  ASSERT_TRUE(thumbnail);
  // The longer side is scaled to 200, so 1179 by 2556 becomes roughly 92 by 200.
  EXPECT_EQ(std::max(thumbnail->pixelWidth(), thumbnail->pixelHeight()), 200);
  EXPECT_EQ(gallery.thumbnail(0), thumbnail);
  // With the file gone, only a kept thumbnail can still be returned. The count of 1 also shows
  // that the failed attempt for frame 1 is not counted as a thumbnail made.
  fs::remove(folder / session.frames[0].imageFileName);
  EXPECT_EQ(gallery.thumbnail(0), thumbnail);  // the file is not read again
  EXPECT_EQ(gallery.thumbnailCache().thumbnailsMade(), 1);
}

// The selection is 0 here although index 0 does not exist, so the model must check the range
// before it hands out a frame.
TEST_F(FrameGalleryTest, AnEmptySessionSaysSo) {
  FrameGalleryModel gallery(session, folder, selected);
  EXPECT_EQ(gallery.countText(), "0");
  EXPECT_FALSE(gallery.selectedFrame());
  EXPECT_TRUE(gallery.showsNoFramesText());
}

TEST(CapturePlaybackTexts, HeaderTextsFollowTheRecord) {
  // Only the first letter is a capital and no space is put between the words.
  EXPECT_EQ(sessionStatusText(CaptureSessionStatus::inProgress), "Inprogress");
  EXPECT_EQ(sessionStatusText(CaptureSessionStatus::cancelled), "Cancelled");
  auto session = makeSession(kStart);
  session.endTime = kStart + 65s;
  // Once an end time is set the second argument no longer matters: counted up to `kStart` the text
  // would be 00:00, not 01:05.
  EXPECT_EQ(durationText(session, kStart), "01:05");
  session.endTime.reset();
  // A running session counts up to the time passed in. Minutes do not roll over into hours: 3725 s
  // is 62 × 60 + 5.
  EXPECT_EQ(durationText(session, kStart + 3725s), "62:05");
  session.frames.resize(1);
  EXPECT_EQ(framesText(session), "1 frames");
  EXPECT_FALSE(hasVideo(session));
  // A list of ranges that is present but empty counts as no video.
  session.videoRanges = std::vector<CaptureVideoRange>{};
  EXPECT_FALSE(hasVideo(session));
  // The record alone decides: no file of this name was written, yet the answer is true.
  session.suiteVideoPath = "x.mp4";
  EXPECT_TRUE(hasVideo(session));
}

class CapturePlaybackTest : public ::testing::Test {
 protected:
  TemporaryFolder project;
  CaptureSession session = makeSession(kStart);
  fs::path folder;
  std::map<fs::path, double> lengths;
  // Stands in for reading the length from a real video. The map is looked up at each call, so
  // files registered later in a test are found, and a file without an entry has no known length.
  VideoDuration duration = [this](const fs::path& file) -> std::optional<double> {
    auto found = lengths.find(file);
    if (found == lengths.end()) return std::nullopt;
    return found->second;
  };
  void SetUp() override { folder = storeSession(project.path(), session); }
  // Ranges are stored relative to the captures folder, so the path begins with the test's id and
  // the session's folder name.
  std::string relative(const std::string& name) const {
    return session.testId.string() + "/" + session.folderName() + "/" + name;
  }
  // Both halves matter: the file must exist on disk to be resolved, and its length must be
  // registered because the content is no real video.
  void file(const std::string& name, double seconds) {
    base::writeFileAtomically(folder / name, "video");
    lengths[folder / name] = seconds;
  }
};

// `hasVideo` looks at the record and says yes, while the player finds no file. A session that
// names its own video does not fall back to its ranges, even though the range file here exists and
// has a length.
TEST_F(CapturePlaybackTest, AMissingOwnVideoShowsTheNoVideoPanelEvenWithRangeFiles) {
  file("recording-2.mp4", 10);
  session.videoFileName = "recording.mp4";
  session.videoRanges = std::vector<CaptureVideoRange>{{relative("recording-2.mp4"), 0, {}}};
  CapturePlaybackModel model(session, project.path(), nullptr, duration);
  model.setupPlayer();
  EXPECT_TRUE(hasVideo(model.session()));
  EXPECT_EQ(model.videoState(), CapturePlaybackModel::VideoState::noVideo);
  model.viewFramesInstead();
  EXPECT_EQ(model.selectedTab, PlaybackTab::frames);
}

TEST_F(CapturePlaybackTest, JoinsRangesCutToTheirFilesAndFallsBackToTheClippedFile) {
  file("recording.mp4", 60);
  file("recording-2.mp4", 25);
  // Traced against files of 60 s and 25 s: 10 to 40 gives 30 s, an open end gives the full 25 s,
  // 20 to 90 is cut at 25 and gives 5 s, and 30 to 30 is empty and adds nothing.
  session.videoRanges = std::vector<CaptureVideoRange>{{relative("recording.mp4"), 10, 40},
                                                       {relative("recording-2.mp4"), 0, {}},
                                                       {relative("recording-2.mp4"), 20, 90},
                                                       {relative("recording.mp4"), 30, 30}};
  CapturePlaybackModel joined(session, project.path(), nullptr, duration);
  joined.setupPlayer();
  ASSERT_TRUE(joined.plan());
  EXPECT_DOUBLE_EQ(joined.plan()->durationSeconds(), 30 + 25 + 5);
  EXPECT_EQ(joined.plan()->pieces[2], (PlaybackPiece{folder / "recording-2.mp4", 20, 25}));

  // A range that ends before it starts leaves nothing to join, so the plan becomes one piece of
  // the file, clipped to the session's own 5 to 20 s.
  session.videoRanges = std::vector<CaptureVideoRange>{{relative("recording.mp4"), 50, 40}};
  session.videoStartSeconds = 5;
  session.videoEndSeconds = 20;
  CapturePlaybackModel clipped(session, project.path(), nullptr, duration);
  clipped.setupPlayer();
  EXPECT_EQ(clipped.plan(), (PlaybackPlan{{{folder / "recording.mp4", 5, 20}}}));
  EXPECT_EQ(clipped.videoState(), CapturePlaybackModel::VideoState::preparing);
  // Having a plan only brings the state to preparing; it takes the player's report to make it
  // ready.
  clipped.playerItemStatusChanged(true);
  EXPECT_EQ(clipped.videoState(), CapturePlaybackModel::VideoState::ready);
}

TEST_F(CapturePlaybackTest, SpeedAppliesAtOnceOnlyWhilePlaying) {
  file("recording.mp4", 60);
  session.videoFileName = "recording.mp4";
  bool closed = false;
  CapturePlaybackModel model(session, project.path(), [&] { closed = true; }, duration);
  model.applySpeed(4);  // before the player exists: nothing but the choice
  model.setupPlayer();
  // The speed chosen before setup did not reach the player, which starts at the normal rate.
  EXPECT_EQ(model.defaultRate(), 1);
  // While paused, a new speed is kept as the rate for the next `play` and must not start playback
  // itself.
  model.applySpeed(4);
  EXPECT_EQ(model.rate(), 0);  // still paused
  model.play();
  EXPECT_EQ(model.rate(), 4);
  model.applySpeed(2);
  EXPECT_EQ(model.rate(), 2);
  // Choosing a timeline row selects that frame and also switches to the frames tab.
  model.selectTimelineRow(2);
  EXPECT_EQ(model.selectedFrameIndex, 2);
  EXPECT_EQ(model.selectedTab, PlaybackTab::frames);
  model.close();
  model.teardownPlayer();
  EXPECT_TRUE(closed);
  EXPECT_EQ(model.rate(), 0);
  EXPECT_FALSE(model.plan());
}

TEST_F(CapturePlaybackTest, AChosenFrameSeeksToItsTimeSinceTheSessionBeganWithinTheVideo) {
  file("recording.mp4", 8);
  session.videoFileName = "recording.mp4";
  // Offsets of 2, 5 and 30 s against a video of 8 s: two lie inside it and the last lies past its
  // end, so it is held at 8.
  for (int seconds : {2, 5, 30}) {
    CapturedFrame frame;
    frame.timestamp = session.startTime + std::chrono::seconds(seconds);
    session.frames.push_back(frame);
  }
  CapturePlaybackModel model(session, project.path(), nullptr, duration);
  EXPECT_FALSE(model.frameVideoSeconds(0));  // no player yet
  model.setupPlayer();
  EXPECT_DOUBLE_EQ(*model.frameVideoSeconds(0), 2);
  EXPECT_DOUBLE_EQ(*model.frameVideoSeconds(1), 5);
  EXPECT_DOUBLE_EQ(*model.frameVideoSeconds(2), 8);  // after the video ended: its last picture
  // Indexes on either side of the list give no position, unlike a frame that is merely later than
  // the video.
  EXPECT_FALSE(model.frameVideoSeconds(3));
  EXPECT_FALSE(model.frameVideoSeconds(-1));
}

}  // namespace
}  // namespace quarnel::capture
