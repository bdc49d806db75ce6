// The screen road: the screenshot of this moment from whichever source the active target
// installed, the device's newest frame for the continuous video, the fallback while the frame
// stream is stalled, a step's region of the screen, and the settle wait every road ends its
// gestures with. One exists per engine, made with it; callers reach it as the engine context's
// screen().
//
// Concurrency: the installed sources and the injector are set from the main executor (the
// active-target coordinator) and read by the engine, so they sit behind the road's one small
// lock, together with the newest capture and the number of injector hand-outs. They share it
// because each hand-out of the injector counts as an action: a capture records the count before
// it starts, and the screen of this moment reuses it only while the count is still the same, so
// a capture from before an action is never taken for after it. The captures run on the engine's
// strand, while the recorder takes the preview's newest-frame action from any thread: what they
// share is under the lock (the sources themselves are called outside it) or counted atomically
// (the device captures), so either is safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/automation/screen/capture_causes.hpp"
#include "app/injection/active_target_host.hpp"
#include "app/injection/event_injector.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::vision {
struct Image;
}  // namespace quarnel::vision

namespace quarnel::automation {

using ImagePtr = std::shared_ptr<const vision::Image>;

class ScreenRoad {
 public:
  using ScreenshotSource = std::function<ImagePtr()>;
  using StallAgeSource = std::function<std::optional<double>()>;

  // What the road works with; the engine hands in its own, which outlive the road.
  struct Collaborators {
    base::Clock& clock;  // when a capture was taken, and every pause
  };

  explicit ScreenRoad(Collaborators collaborators);
  ScreenRoad(const ScreenRoad&) = delete;
  ScreenRoad& operator=(const ScreenRoad&) = delete;

  // --- Installed sources and the injector (any thread) --------------------------------------
  // The preview's newest frame, and how long its stream has been stalled (nothing while healthy).
  void setLatestScreenshot(ScreenshotSource source);
  void setCaptureStreamStallAge(StallAgeSource source);
  // The active target's full screenshot, and the one to use while its stream is stalled.
  void setRequestFreshScreenshot(injection::ScreenImageSource source);
  void setStreamOutageFallbackScreenshot(injection::ScreenImageSource source);
  // Forgets the previous target's fresh and fallback sources.
  void forgetTargetSources();
  // What the preview's sources give now: nothing without a source.
  ImagePtr latestScreenshot() const;
  // The preview's newest-frame action itself, as installed now (empty without one): what the
  // recorder reads the video and the step frames from. Callable from any thread.
  ScreenshotSource latestScreenshotAction() const;
  std::optional<double> captureStreamStallAge() const;
  // The injector for an action: every hand-out counts, so the captures before it are older
  // (const, as the engine's hand-out is: the count is history, not the road's observable state).
  std::shared_ptr<injection::EventInjector> handOutInjector() const;
  // The injector for reading its safe area, which is no action.
  std::shared_ptr<injection::EventInjector> installedInjector() const;
  // A missing injector installs one that does nothing.
  void setEventInjector(std::shared_ptr<injection::EventInjector> injector);

  // --- Screenshots and regions (engine strand) ---------------------------------------------------
  // The fresh source when installed (whatever it gives); else, while the stream is stalled,
  // the fallback with retries; else the preview's newest frame; else nothing.
  ImagePtr captureScreenshot(const base::CancellationToken& token = {});
  // The screen of this moment for a recorded frame: the newest capture when nothing was injected
  // since and it is at most kSameMomentSeconds old on the clock, else a new capture. A step frame
  // then costs the device no screenshot the step itself just took.
  ImagePtr screenshotOfThisMoment(const base::CancellationToken& token = {});
  static constexpr double kSameMomentSeconds = 0.3;
  // Up to three attempts of the fallback source, one second apart; nothing at once when
  // cancelled after a failed attempt.
  ImagePtr fallbackScreenshotWithRetry(const base::CancellationToken& token = {});
  // The captures that cost the device a screenshot, by the cause open on the capturing thread.
  const CaptureCounts& deviceCaptures() const { return deviceCaptures_; }
  // The region limited to the injector's safe area.
  base::NormalizedRect regionRect(core::RegionOfInterest region) const;
  // The image with everything outside the region transparent; `all` gives the same image.
  static ImagePtr maskToRegion(const ImagePtr& image, core::RegionOfInterest region);
  // The given or a fresh screenshot, masked to the region and to the safe area.
  ImagePtr captureRegionScreenshot(ImagePtr screenshot, core::RegionOfInterest region,
                                   const base::CancellationToken& token = {});

  // --- Settling (engine strand) ---------------------------------------------------------------
  // Captures every 0.25 s, at most stableScreenAttemptLimit(timeout) times, until three captures
  // in a row of the region hash alike (256-bit hashes at most one bit apart, the third also
  // against the first). Returns either way, and at the next pause once cancelled.
  void waitForStableScreen(const base::NormalizedRect& region, double timeout,
                           const base::CancellationToken& token = {});
  // max(3, timeout x 4 rounded half away from zero); a time-out that is not a finite number
  // counts as none, and one above a minute as a minute.
  static int stableScreenAttemptLimit(double timeout);

 private:
  Collaborators with_;

  mutable std::mutex installedMutex_;
  std::shared_ptr<injection::EventInjector> eventInjector_;
  mutable std::uint64_t injectorHandOuts_ = 0;
  injection::ScreenImageSource requestFreshScreenshot_;
  injection::ScreenImageSource streamOutageFallbackScreenshot_;
  ScreenshotSource latestScreenshot_;
  StallAgeSource captureStreamStallAge_;
  // The newest capture, when it was taken and the number of injector hand-outs before it.
  struct NewestCapture {
    ImagePtr image;
    base::Date at;
    std::uint64_t inputs = 0;
  };
  NewestCapture newestCapture_;
  // Above: under installedMutex_.

  CaptureCounts deviceCaptures_;
};

}  // namespace quarnel::automation
