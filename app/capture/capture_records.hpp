// The records of one run's capture session and their stored form, "session.json" in the
// session folder. quarnel-mcp reads the same file for a step's before and after images, so the
// keys, the status strings and the date form here are a wire format, not a detail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::capture {

inline constexpr const char* kCapturesFolderName = "Captures";
inline constexpr const char* kSessionFileName = "session.json";
inline constexpr const char* kRecordingFileName = "recording.mp4";

enum class CaptureSessionStatus { inProgress, completed, failed, cancelled };
enum class CapturedFrameStatus { beforeStep, afterStep, onFailure };

std::string_view rawString(CaptureSessionStatus status);
std::string_view rawString(CapturedFrameStatus status);
std::optional<CaptureSessionStatus> captureSessionStatusFromRaw(std::string_view raw);
std::optional<CapturedFrameStatus> capturedFrameStatusFromRaw(std::string_view raw);

// A touch on the screen of a frame, normalised to the image; a drag also has its end.
struct CapturedTouch {
  double x = 0;
  double y = 0;
  std::optional<double> endX;
  std::optional<double> endY;
  bool operator==(const CapturedTouch&) const = default;
};

struct CapturedFrame {
  base::Uuid id;
  base::Date timestamp;
  std::int64_t stepIndex = 0;  // zero-based; views show it plus one
  std::string stepTitle;
  std::string stepDescription;
  CapturedFrameStatus status = CapturedFrameStatus::beforeStep;
  std::string imageFileName;
  std::optional<std::vector<CapturedTouch>> touches;  // absent until the first touch
  bool operator==(const CapturedFrame&) const = default;
};

// A stretch of a video file, relative to the project's "Captures" folder, that shows a session.
struct CaptureVideoRange {
  std::string path;
  double startSeconds = 0;
  std::optional<double> endSeconds;  // open while the stretch is being recorded
  bool operator==(const CaptureVideoRange&) const = default;
};

struct CaptureSession {
  base::Uuid id;
  base::Uuid testId;
  std::string testName;
  base::Date startTime;
  std::optional<base::Date> endTime;
  std::vector<CapturedFrame> frames;
  std::optional<std::string> videoFileName;
  CaptureSessionStatus finalStatus = CaptureSessionStatus::inProgress;
  // Written only when true: absent until the pause happens, then true for good.
  bool capturePausedLowDisk = false;
  bool capturePausedStreamFamine = false;
  std::optional<std::string> suiteVideoPath;
  std::optional<double> videoStartSeconds;
  std::optional<double> videoEndSeconds;
  std::optional<std::vector<CaptureVideoRange>> videoRanges;

  bool operator==(const CaptureSession&) const = default;

  // "yyyy-MM-dd_HH-mm-ss" of the start time in the current local time zone, "_", then the first
  // eight characters of the id. Depends on TZ: a folder made under another zone no longer
  // matches the name computed from its stored start time.
  std::string folderName() const;

  // Ends every open range: at its own start when `useStart`, else at `seconds`.
  void closeOpenVideoRanges(double seconds, bool useStart);
};

// "frame_%04d_<status>.jpg": the running number from 1, at least four digits.
std::string frameFileName(int frameNumber, CapturedFrameStatus status);

// Pretty-printed JSON with sorted keys, slashes escaped, absent fields left out; dates in whole
// UTC seconds.
std::string encodeSessionFile(const CaptureSession& session);
// Nothing when the text is not a complete session record (missing or mistyped required fields,
// an unknown status, a date with a fraction of a second). Unknown keys are dropped.
std::optional<CaptureSession> decodeSessionFile(std::string_view text);

struct CaptureConfiguration {
  bool captureBeforeStep = true;
  bool captureAfterStep = true;
  bool captureOnFailure = true;
  bool generateVideo = true;
  int videoFPS = 25;
  double imageQuality = 0.8;
  int maxFrames = 0;              // 0 or less: no limit
  int maxSessionsPerTest = 5;     // 0 or less: no count pruning
  std::int64_t maxTotalStorageBytes = 500'000'000;  // 0 or less: no size limit
  int maxSessionAgeDays = 30;     // below 1: no age pruning
};

enum class ScrollIndicatorDirection { up, down, left, right };

// A touch marker drawn into the video while it fades; memory only.
struct TouchIndicatorType {
  enum class Kind { tap, drag, scroll };
  Kind kind = Kind::tap;
  base::NormalizedPoint start;  // drag only
  base::NormalizedPoint end;    // drag only
  ScrollIndicatorDirection direction = ScrollIndicatorDirection::up;  // scroll only
};

struct TouchIndicator {
  TouchIndicatorType type;
  base::NormalizedPoint location;
  base::Date timestamp;
};

// Progress of a damped spring at time t (0 at the start, tending to 1).
double springResponse(double response, double dampingFraction, double t);

}  // namespace quarnel::capture
