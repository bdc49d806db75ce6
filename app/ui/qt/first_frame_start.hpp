// The program's start in two halves: what the first screen shows is made before the window's
// first frame, everything else once that frame is on screen, so that it does not wait for it.
#pragma once

#include <chrono>
#include <functional>

class QQuickWindow;

namespace quarnel::ui::qt {

// Runs `start` once, from the main loop, right after the window's first frame was swapped
// (`shown` true); or, should no frame come within `fallback` (a window that is never exposed
// draws nothing), then (`shown` false), so that what it starts never waits on the screen.
void startAfterFirstFrame(QQuickWindow& window, std::chrono::milliseconds fallback, std::function<void(bool shown)> start);

}  // namespace quarnel::ui::qt
