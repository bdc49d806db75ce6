// The program's start in two halves: what the first screen shows is made before the window's
// first frame, everything else once that frame is on screen, so that it does not wait for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/executor.hpp"

class QQuickWindow;

namespace quarnel::ui::qt {

// Runs `start` once, from the main loop, right after the window's first frame was swapped
// (`shown` true); or, should no frame come within `fallback` (a window that is never exposed
// draws nothing), then (`shown` false), so that what it starts never waits on the screen.
void startAfterFirstFrame(QQuickWindow& window, std::chrono::milliseconds fallback, std::function<void(bool shown)> start);

// Calls `swapped` once, as the window's first frame is swapped: right there when the window's
// own thread swapped it (Qt's software renderer draws on it), else from the main loop as soon as
// it gets there. The launch trace's "first frame" is said so, as the bare Qt Quick window the
// start is measured against says it (bench/bare_quick_window.cpp), not one turn of a busy main
// loop later, where the next frame may already be drawn.
void onFirstFrameSwapped(QQuickWindow& window, std::function<void()> swapped);

// Tasks that wait for the first frame: each added before release() is kept; release() posts the
// kept ones to the main loop in the order they came, and each added after it is posted at once.
// Any thread.
class FirstFrameTasks {
 public:
  explicit FirstFrameTasks(std::shared_ptr<base::Executor> main) : main_(std::move(main)) {}
  void add(std::function<void()> task);
  void release();

 private:
  std::shared_ptr<base::Executor> main_;
  std::mutex mutex_;
  bool released_ = false;
  std::vector<std::function<void()>> held_;
};

}  // namespace quarnel::ui::qt
