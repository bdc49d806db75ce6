// The floating banner over the editor while low-disk shedding pauses capture: shown for each
// low-disk episode until the tester hides it, and again at the next episode. Qt-free; the view
// binds to `visible` and the texts.
#pragma once

#include <cstdint>
#include <string>

#include "base/observable.hpp"

namespace quarnel::capture {

// The platform's file-style byte count: decimal units, e.g. 5000000000 reads "5 GB".
std::string fileStyleByteCount(std::int64_t bytes);

class LowDiskCaptureBannerModel {
 public:
  static constexpr const char* kSymbol = "externaldrive.fill.badge.exclamationmark";
  static constexpr const char* kTitle = "Low disk space — capture paused";
  static constexpr const char* kCloseHelp = "Hide until the next low-disk episode";
  static constexpr double kAnimationSeconds = 0.25;
  static constexpr double kMaxWidth = 520;
  // Below the top of the editor screen's content.
  static constexpr double kTopPadding = 8;
  // Black at this opacity, blurred over this radius, this far down.
  static constexpr double kShadowOpacity = 0.25;
  static constexpr double kShadowRadius = 8;
  static constexpr double kShadowOffsetY = 2;
  // The close button is a plain button: its symbol dims to this while it is held down.
  static constexpr double kClosePressedOpacity = 0.5;

  // Observes `lowDiskShedActive` of the capture service for the model's life.
  explicit LowDiskCaptureBannerModel(base::Observable<bool>& lowDiskShedActive);

  static std::string message();  // ends with "5 GB is free."

  // The close button: hidden for the rest of this episode, without animation.
  void dismiss();
  bool dismissed() const { return dismissed_; }

  base::Observable<bool> visible{false};

 private:
  void update(bool shedding);

  base::Observable<bool>& shedding_;
  bool dismissed_ = false;
  base::Subscription subscription_;
};

}  // namespace quarnel::capture
