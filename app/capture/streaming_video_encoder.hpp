// One H.264 video in an MPEG-4 file, written frame by frame while a test runs. Frames are
// handed over on the service's thread and encoded on a serial queue of the encoder's own, at
// most 8 in flight: a slow writer loses frames rather than building a backlog. Nothing is
// reported to the caller; a failed writer raises a flag the caller reads.
//
// Frame n is presented at n ÷ fps, n counted in submission order: the video runs at a constant
// rate whatever the wall-clock spacing of its frames, and the caller's video time is simply the
// number of slots handed out ÷ fps. The picture's size is the first frame's, rounded down to even
// sides; a later frame of another size is scaled to fill it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/executor.hpp"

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

  // The service's thread. Returns at once; the frame takes the next slot and is written later,
  // or dropped (eight in flight already: then it takes no slot).
  void appendFrame(Frame image);
  // Fills the first slots of a video that has none yet, each image shown for its count.
  void appendGapFrames(const std::vector<std::pair<Frame, int>>& frames);
  // Closes the file and returns when it is closed (or removed after a writer failure). A second
  // call returns at once.
  void finalize();

  const std::filesystem::path& outputURL() const { return outputURL_; }
  int fps() const { return fps_; }
  // Presentation slots handed out so far; ÷ fps, the video's time just after its last frame.
  std::int64_t frameIndex() const { return frameIndex_; }
  // frameIndex() ÷ fps: where the next frame will show.
  double videoSeconds() const { return static_cast<double>(frameIndex_) / fps_; }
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

  std::int64_t frameIndex_ = 0;
  bool hasFinalized_ = false;
};

}  // namespace quarnel::capture
