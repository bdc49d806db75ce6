/*
 * Turns one capture session into what its panel shows: header texts, a plan of video pieces and
 * the player's rate. setupPlayer builds the plan that play, applySpeed and frameVideoSeconds
 * depend on, and teardownPlayer drops it; without a plan those calls leave the rate alone or
 * answer nothing. Readiness is kept apart from the plan, and videoState combines both with a fresh
 * look for the file. File lengths come through the VideoDuration callback, so cutting does not
 * depend on how a video is opened.
 */
#include "app/capture/capture_playback_model.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/capture/video_file_info.hpp"

namespace quarnel::capture {

namespace fs = std::filesystem;

std::string_view rawString(PlaybackTab tab) {
  switch (tab) {
    case PlaybackTab::video: return "video";
    case PlaybackTab::frames: return "frames";
    case PlaybackTab::timeline: return "timeline";
  }
  return "video";
}

std::string_view title(PlaybackTab tab) {
  switch (tab) {
    case PlaybackTab::video: return "Video";
    case PlaybackTab::frames: return "Frames";
    case PlaybackTab::timeline: return "Timeline";
  }
  return "Video";
}

std::string sessionStatusText(CaptureSessionStatus status) {
  std::string text(rawString(status));
  bool wordStart = true;
  for (char& c : text) {
    // The cast matters where char is signed: a negative value passed to isalpha is undefined
    // behaviour.
    const bool letter = std::isalpha(static_cast<unsigned char>(c));
    c = static_cast<char>(wordStart && letter ? std::toupper(static_cast<unsigned char>(c))
                                              : std::tolower(static_cast<unsigned char>(c)));
    // Any non-letter, a digit or underscore included, makes the next letter start a word.
    wordStart = !letter;
  }
  return text;
}

StatusColor sessionStatusColor(CaptureSessionStatus status) {
  switch (status) {
    case CaptureSessionStatus::inProgress: return StatusColor::blue;
    case CaptureSessionStatus::completed: return StatusColor::green;
    case CaptureSessionStatus::failed: return StatusColor::red;
    case CaptureSessionStatus::cancelled: return StatusColor::orange;
  }
  return StatusColor::blue;
}

std::string durationText(const CaptureSession& session, base::Date now) {
  // Without an end time, now stands in, so a running session's text grows from call to call.
  const double seconds = std::chrono::duration<double>(session.endTime.value_or(now) - session.startTime).count();
  if (!std::isfinite(seconds)) return "00:00";
  // Rounds to the nearest second, so 59.5 s reads "01:00"; a start later than the end counts as 0.
  const long whole = std::max(0L, static_cast<long>(std::lround(seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string framesText(const CaptureSession& session) { return std::to_string(session.frames.size()) + " frames"; }

bool hasVideo(const CaptureSession& session) {
  // A list of ranges counts only when it has an entry; the other two fields count by being
  // present.
  return session.videoFileName || session.suiteVideoPath || (session.videoRanges && !session.videoRanges->empty());
}

double PlaybackPlan::durationSeconds() const {
  double total = 0;
  // Gaps between pieces don't count: 0 to 5 and 12 to 20 give 13 seconds.
  for (const auto& piece : pieces) total += piece.endSeconds - piece.startSeconds;
  return total;
}

std::optional<double> videoFileDuration(const fs::path& file) {
  auto info = readVideoFileInfo(file);
  if (!info) return std::nullopt;
  return info->durationSeconds;
}

namespace {

std::optional<PlaybackPiece> cut(const fs::path& file, double start, std::optional<double> end,
                                 const VideoDuration& duration) {
  auto length = duration(file);
  if (!length || !std::isfinite(*length) || !std::isfinite(start)) return std::nullopt;
  // A missing end means the file's end, and an end beyond it is pulled back: in a 10 s file, 4 to
  // 12 becomes 4 to 10.
  const double stop = std::min(end.value_or(*length), *length);
  // A start at or past the stop leaves nothing to play, so a piece made here has a positive
  // length.
  if (!std::isfinite(stop) || !(stop > start)) return std::nullopt;
  return PlaybackPiece{file, start, stop};
}

}  // namespace

std::optional<PlaybackPlan> makeJoinedPlan(const std::vector<ResolvedVideoRange>& ranges, const VideoDuration& duration) {
  PlaybackPlan plan;
  for (const auto& range : ranges)
    if (auto piece = cut(range.url, range.startSeconds, range.endSeconds, duration)) plan.pieces.push_back(*piece);
  if (plan.pieces.empty()) return std::nullopt;
  return plan;
}

std::optional<PlaybackPlan> makeClippedPlan(const fs::path& file, std::optional<double> endSeconds, double startSeconds,
                                            const VideoDuration& duration) {
  // An empty result, as for a start past the file's end, lets setupPlayer fall back to the whole
  // file.
  auto piece = cut(file, startSeconds, endSeconds, duration);
  if (!piece) return std::nullopt;
  return PlaybackPlan{{*piece}};
}

CapturePlaybackModel::CapturePlaybackModel(CaptureSession session, fs::path projectPath, std::function<void()> onClose,
                                           VideoDuration duration)
    : session_(std::move(session)),
      projectPath_(std::move(projectPath)),
      onClose_(std::move(onClose)),
      duration_(std::move(duration)) {}

fs::path CapturePlaybackModel::sessionFolder() const { return CaptureStorage::sessionFolder(session_, projectPath_); }

void CapturePlaybackModel::setupPlayer() {
  // Cleared before the first return, so a repeated call can't keep an old plan once the file is
  // gone.
  plan_.reset();
  playerReady_ = false;
  auto file = CaptureStorage::videoURL(session_, projectPath_);
  if (!file) return;
  if (auto ranges = CaptureStorage::resolvedVideoRanges(session_, projectPath_); !ranges.empty())
    plan_ = makeJoinedPlan(ranges, duration_);
  // Reached also when ranges exist but none gives a piece; a recorded end without a start is
  // ignored.
  if (!plan_ && session_.videoStartSeconds)
    plan_ = makeClippedPlan(*file, session_.videoEndSeconds, *session_.videoStartSeconds, duration_);
  if (!plan_) {
    // The whole file, however long the player finds it.
    const double length = duration_(*file).value_or(0);
    plan_ = PlaybackPlan{{PlaybackPiece{*file, 0, length}}};
  }
  rate_ = 0;
  defaultRate_ = 1;  // the player starts at its own default, not at the chosen speed
}

void CapturePlaybackModel::teardownPlayer() {
  rate_ = 0;
  plan_.reset();
  playerReady_ = false;
}

CapturePlaybackModel::VideoState CapturePlaybackModel::videoState() const {
  if (!CaptureStorage::videoURL(session_, projectPath_)) return VideoState::noVideo;
  // Preparing also covers the time before setupPlayer has run, as there is no plan yet.
  return plan_ && playerReady_ ? VideoState::ready : VideoState::preparing;
}

void CapturePlaybackModel::applySpeed(float speed) {
  // The choice is remembered even without a plan, but then reaches neither rate.
  selectedSpeed_ = speed;
  if (!plan_) return;
  defaultRate_ = speed;
  // A rate of 0 means paused, so writing the speed unconditionally would start playback.
  if (rate_ != 0) rate_ = speed;
}

void CapturePlaybackModel::play() {
  if (plan_) rate_ = defaultRate_;
}

std::optional<double> CapturePlaybackModel::frameVideoSeconds(int index) const {
  if (!plan_ || index < 0 || index >= static_cast<int>(session_.frames.size())) return std::nullopt;
  const double since =
      std::chrono::duration<double>(session_.frames[static_cast<std::size_t>(index)].timestamp - session_.startTime).count();
  // In a 30 s plan a frame taken at 42 s maps to 30, and one stamped before the start maps to 0.
  // The inner max keeps the upper bound from dropping below the lower one, which clamp requires.
  return std::clamp(since, 0.0, std::max(plan_->durationSeconds(), 0.0));
}

void CapturePlaybackModel::selectTimelineRow(int position) {
  selectedFrameIndex = position;
  selectedTab = PlaybackTab::frames;
}

}  // namespace quarnel::capture
