// One H.264 video in an MPEG-4 file, written frame by frame while a test runs. Frames are
// handed over on the service's thread and encoded on a serial queue of the encoder's own, at
// most 8 in flight: a slow writer loses frames rather than building a backlog. Nothing is
// reported to the caller; a failed writer raises a flag the caller reads.
//
// A frame given its capture time is placed at that time on the video's timeline, so the video
// lasts as long as the run it shows however slowly screenshots come or however many frames
// were shed: each picture stays on screen until the next one's time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/executor.hpp"
#include "base/iso8601.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::capture {

class StreamingVideoEncoder {
 public:
  static constexpr int kMaxFramesInFlight = 8;
  static constexpr std::int64_t kAverageBitRate = 2'000'000;
  static constexpr int kEncoderThreads = 1;

  using Frame = std::shared_ptr<const vision::Image>;

  // Nothing happens on disk until the first frame. `writerQueue` is where the writing runs; by
  // default a serial queue of the encoder's own.
  StreamingVideoEncoder(std::filesystem::path outputURL, int fps, std::shared_ptr<base::Executor> writerQueue = nullptr);
  // Finalizes a video that is still open, so no file is left without its index.
  ~StreamingVideoEncoder();
  StreamingVideoEncoder(const StreamingVideoEncoder&) = delete;
  StreamingVideoEncoder& operator=(const StreamingVideoEncoder&) = delete;

  // The video's picture size, when the screen's size is known: frames of another size are
  // fitted inside it with bars. Without it the first frame's size. Only before the first frame.
  void setPictureSize(int width, int height);

  struct Placement {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Placement&) const = default;
  };
  // Where a frame of one size lands in a picture of another, its aspect kept.
  static Placement fittedRect(int frameW, int frameH, int w, int h);

  // Ties the timeline to the clock: `at` is the time of the next slot (the session's start for a
  // new video, the end of the gap for a segment that begins with gap frames). Without it the
  // first timed frame fixes it. Only the first call counts.
  void anchorTimeline(base::Date at);
  // The service's thread. Returns at once; the frame is written later or dropped. With its
  // capture time the frame takes the slot of that time (never one before the next free slot,
  // and the very first frame covers the video's start); without, simply the next slot.
  void appendFrame(Frame image, std::optional<base::Date> capturedAt = std::nullopt);
  // Fills the first slots of a video that has none yet, each image shown for its count.
  void appendGapFrames(const std::vector<std::pair<Frame, int>>& frames);
  // Closes the file and returns when it is closed (or removed after a writer failure). With
  // `endAt` on a timed video, the last picture is held until then, so the video ends when the
  // recording did. A second call returns at once.
  void finalize(std::optional<base::Date> endAt = std::nullopt);

  const std::filesystem::path& outputURL() const { return outputURL_; }
  int fps() const { return fps_; }
  // Presentation slots handed out so far; ÷ fps, the video's time just after its last frame.
  std::int64_t frameIndex() const { return frameIndex_; }
  // The video's time at `now`: the later of the slots handed out and the timeline's clock.
  double videoSecondsAt(base::Date now) const;
  bool hasFinalized() const { return hasFinalized_; }
  bool writerFailed() const;
  // Frames the encoder accepted; final once finalize() has returned.
  int appendedFrameCount() const;
  int inFlightFrames() const;
  // Usable once finalized: something was written and the writer never failed.
  bool producedVideo() const { return appendedFrameCount() > 0 && !writerFailed(); }

  struct State;  // what the queue's work shares with the caller

 private:
  std::filesystem::path outputURL_;
  int fps_;
  std::shared_ptr<base::Executor> writerQueue_;
  std::shared_ptr<State> state_;
  // The slot `at` falls in on the anchored timeline.
  std::int64_t slotAt(base::Date at) const;

  std::int64_t frameIndex_ = 0;
  std::optional<base::Date> origin_;  // the time of slot 0
  bool hasFinalized_ = false;
};

}  // namespace quarnel::capture
