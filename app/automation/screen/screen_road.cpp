// The screen road's installed sources and injector: set from the main executor, read by the
// engine, under the road's lock.
#include "app/automation/screen/screen_road.hpp"

#include <utility>

namespace quarnel::automation {

ScreenRoad::ScreenRoad(Collaborators collaborators)
    : with_(collaborators), eventInjector_(std::make_shared<injection::NoOpEventInjector>()) {}

void ScreenRoad::setLatestScreenshot(ScreenshotSource source) {
  std::lock_guard lock(installedMutex_);
  latestScreenshot_ = std::move(source);
}

void ScreenRoad::setCaptureStreamStallAge(StallAgeSource source) {
  std::lock_guard lock(installedMutex_);
  captureStreamStallAge_ = std::move(source);
}

void ScreenRoad::setRequestFreshScreenshot(injection::ScreenImageSource source) {
  std::lock_guard lock(installedMutex_);
  requestFreshScreenshot_ = std::move(source);
}

void ScreenRoad::setStreamOutageFallbackScreenshot(injection::ScreenImageSource source) {
  std::lock_guard lock(installedMutex_);
  streamOutageFallbackScreenshot_ = std::move(source);
}

void ScreenRoad::forgetTargetSources() {
  std::lock_guard lock(installedMutex_);
  requestFreshScreenshot_ = nullptr;
  streamOutageFallbackScreenshot_ = nullptr;
}

// The sources are called outside the lock: they may take as long as a device needs.
// The action the step frames and the video read: the stream's newest frame, else the newest
// screenshot the engine itself took. A device read by its screencaps (no frame stream: the
// stream's server file is not on this machine) has no stream frame at all, and without that
// second source its runs would record no frame and no video.
ScreenRoad::ScreenshotSource ScreenRoad::latestScreenshotAction() const {
  return [this] { return latestScreenshot(); };
}

ImagePtr ScreenRoad::latestScreenshot() const {
  ScreenshotSource source;
  {
    std::lock_guard lock(installedMutex_);
    source = latestScreenshot_;
  }
  if (auto image = source ? source() : nullptr) return image;
  std::lock_guard lock(installedMutex_);
  return newestCapture_.image;
}

std::optional<double> ScreenRoad::captureStreamStallAge() const {
  StallAgeSource source;
  {
    std::lock_guard lock(installedMutex_);
    source = captureStreamStallAge_;
  }
  return source ? source() : std::nullopt;
}

std::shared_ptr<injection::EventInjector> ScreenRoad::handOutInjector() const {
  std::lock_guard lock(installedMutex_);
  ++injectorHandOuts_;
  return eventInjector_;
}

std::shared_ptr<injection::EventInjector> ScreenRoad::installedInjector() const {
  std::lock_guard lock(installedMutex_);
  return eventInjector_;
}

void ScreenRoad::setEventInjector(std::shared_ptr<injection::EventInjector> injector) {
  std::lock_guard lock(installedMutex_);
  eventInjector_ = injector ? std::move(injector) : std::make_shared<injection::NoOpEventInjector>();
}

}  // namespace quarnel::automation
