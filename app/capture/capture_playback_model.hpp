// One recorded run shown as a panel with three tabs: the video with a choice of speed, the
// frame gallery and a timeline of the frames. Qt-free: the model decides which video plays
// (the session's ranges joined back to back, each cut to its own start and end, else its one
// file, clipped when the record says so), the header's texts and the tab state; the player
// itself comes with the interface and reports its readiness back.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/capture_records.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/capture/frame_gallery_model.hpp"

namespace quarnel::capture {

enum class PlaybackTab { video, frames, timeline };
std::string_view rawString(PlaybackTab tab);
std::string_view title(PlaybackTab tab);  // "Video", "Frames", "Timeline"

// The stored name with the first letter of each word upper-cased and the rest lower-cased, so
// `inProgress` reads "Inprogress".
std::string sessionStatusText(CaptureSessionStatus status);
StatusColor sessionStatusColor(CaptureSessionStatus status);
// Minutes and seconds only, zero-padded: 65 s read "01:05", 3725 s read "62:05".
std::string durationText(const CaptureSession& session, base::Date now);
std::string framesText(const CaptureSession& session);  // "1 frames": no singular form
// From the record alone, never the disk.
bool hasVideo(const CaptureSession& session);

struct PlaybackSpeed {
  const char* label;
  float rate;
};
inline constexpr PlaybackSpeed kPlaybackSpeeds[] = {{"0.5x", 0.5f}, {"1x", 1}, {"2x", 2}, {"4x", 4},
                                                    {"6x", 6},      {"8x", 8}, {"10x", 10}};

// One stretch of one file in the order played.
struct PlaybackPiece {
  std::filesystem::path file;
  double startSeconds = 0;
  double endSeconds = 0;
  bool operator==(const PlaybackPiece&) const = default;
};

struct PlaybackPlan {
  std::vector<PlaybackPiece> pieces;
  double durationSeconds() const;
  bool operator==(const PlaybackPlan&) const = default;
};

// A file's length in seconds, or nothing when it does not open as a video.
using VideoDuration = std::function<std::optional<double>(const std::filesystem::path&)>;
std::optional<double> videoFileDuration(const std::filesystem::path& file);

// Ranges cut to their files' lengths, unusable ones skipped; nothing when none plays.
std::optional<PlaybackPlan> makeJoinedPlan(const std::vector<ResolvedVideoRange>& ranges, const VideoDuration& duration);
std::optional<PlaybackPlan> makeClippedPlan(const std::filesystem::path& file, std::optional<double> endSeconds,
                                            double startSeconds, const VideoDuration& duration);

class CapturePlaybackModel {
 public:
  enum class VideoState { noVideo, preparing, ready };

  CapturePlaybackModel(CaptureSession session, std::filesystem::path projectPath, std::function<void()> onClose,
                       VideoDuration duration = videoFileDuration);

  const CaptureSession& session() const { return session_; }
  std::filesystem::path sessionFolder() const;

  PlaybackTab selectedTab = PlaybackTab::video;
  int selectedFrameIndex = 0;

  // The panel comes on screen: decides what the player plays (nothing without a video file).
  void setupPlayer();
  // The panel leaves: the player is paused and dropped.
  void teardownPlayer();
  const std::optional<PlaybackPlan>& plan() const { return plan_; }
  // The player's item reported its status.
  void playerItemStatusChanged(bool readyToPlay) { playerReady_ = plan_ && readyToPlay; }
  // Decided on every draw: asks the disk each time.
  VideoState videoState() const;

  // The speed control: sets the player's default rate, and its rate too while it plays.
  void applySpeed(float speed);
  float selectedSpeed() const { return selectedSpeed_; }
  // The player's own controls.
  void play();
  void pause() { rate_ = 0; }
  float rate() const { return rate_; }
  float defaultRate() const { return defaultRate_; }

  // Where the frame at `index` shows in what the player plays: its time since the session
  // began, within the video's length. The video starts with the session, so this is exact for
  // a session's own recording; nothing without a video or for a position out of range.
  std::optional<double> frameVideoSeconds(int index) const;

  void viewFramesInstead() { selectedTab = PlaybackTab::frames; }
  // A timeline row opens the gallery on its frame; the player does not move.
  void selectTimelineRow(int position);
  void close() { if (onClose_) onClose_(); }

  static constexpr const char* kNoVideoTitle = "No Video Available";
  static constexpr const char* kNoVideoMessage = "Video recording was not enabled for this capture session.";
  static constexpr const char* kViewFramesInstead = "View Frames Instead";
  static constexpr const char* kPreparing = "Preparing video…";

 private:
  CaptureSession session_;
  std::filesystem::path projectPath_;
  std::function<void()> onClose_;
  VideoDuration duration_;
  std::optional<PlaybackPlan> plan_;
  bool playerReady_ = false;
  float selectedSpeed_ = 1;
  float rate_ = 0;
  float defaultRate_ = 1;
};

}  // namespace quarnel::capture
