// Working images of a screen's size that keep their memory from one screen to the next. The
// recogniser's page and masks and the edge map's stages are one-channel images as large as the
// screenshot, made and dropped on every screen; freshly allocated, each costs its pages again
// (the program gives the heaps' free memory back every second, so a step's screen after the
// pause before it finds none of them: a grid of 1080 × 2400 faulted about 40 MB of pages in,
// half of it these and the decoded screens, bench/vision_bench.cpp). The process keeps one set,
// `kSlots` images of the last size used (4 × 2.6 MB = 10.4 MB at 1080 × 2400), lent to one
// caller at a time; a caller that finds it lent works on images of its own, as before. Unused
// for kKeptWhileIdle, the set is let go (base::IdleMemory): a run's steps keep it, a program
// left alone does not.
#pragma once

#include <array>
#include <chrono>
#include <mutex>

#include <opencv2/core.hpp>

namespace quarnel::vision::internal {

// How long the toolkit's kept screen buffers outlive their last use: longer than the pause
// between two steps of a run, an answer from the AI included.
inline constexpr std::chrono::seconds kKeptWhileIdle{30};

class ScreenScratch {
 public:
  static constexpr int kSlots = 4;

  // The process's set when no one else holds it, else a set of this lease's own. A slot is an
  // output for OpenCV's functions: one of the same size and type keeps its buffer.
  ScreenScratch();
  ~ScreenScratch();
  ScreenScratch(const ScreenScratch&) = delete;
  ScreenScratch& operator=(const ScreenScratch&) = delete;

  cv::Mat& operator[](int slot) { return (*slots_)[static_cast<std::size_t>(slot)]; }
  bool shared() const { return lock_.owns_lock(); }

 private:
  using Slots = std::array<cv::Mat, kSlots>;
  std::unique_lock<std::mutex> lock_;
  Slots own_;
  Slots* slots_;
};

}  // namespace quarnel::vision::internal
