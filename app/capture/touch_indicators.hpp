// The animated touch markers drawn into the continuous video while they fade: a tap as a
// pressed disc with a ripple, a drag as a disc travelling to its end with a trail and an arrow
// head, a scroll as a disc travelling in the swipe direction with chevrons. Step screenshots
// are never drawn on; they carry their touches as data.
#pragma once

#include <memory>
#include <vector>

#include "app/capture/capture_records.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::capture {

inline constexpr double kTouchIndicatorSize = 46;  // marker diameter in image points
inline constexpr double kIndicatorBaseSize = 25;   // line widths scale by size ÷ this

// Seconds a marker lives: drag 1.5, scroll 1.3, tap 1.2 (a marker exactly at it stays).
double indicatorLifetime(TouchIndicatorType::Kind kind);
void removeExpiredIndicators(std::vector<TouchIndicator>& indicators, base::Date now);

// The animation state of a tap at age t.
struct TapMarkerPose {
  double scale = 0;    // of the 46-point disc
  double glow = 0;
  double opacity = 0;
  double rippleAlpha = 0;     // 0 when no ripple shows
  double rippleDiameter = 0;
  bool discDrawn = false;
};
TapMarkerPose tapMarkerPose(double t);

// A drag or scroll at age t: where the finger is and how the disc looks.
struct TravelMarkerPose {
  double travel = 0;  // 0 to 1 of the way
  double x = 0, y = 0;  // finger centre in points
  double scale = 0;
  double opacity = 0;
  double arrowStrength = 0;  // drags only
  bool discDrawn = false;
};
TravelMarkerPose dragMarkerPose(double t, double startX, double startY, double endX, double endY);
TravelMarkerPose scrollMarkerPose(double t, ScrollIndicatorDirection direction, double x, double y);

// Prunes expired markers, then draws the live ones over a copy of the frame (Cairo on the
// copy's BGRA bytes). With no live marker the very frame passed in comes back; when nothing
// can be drawn the frame goes on without markers.
std::shared_ptr<const vision::Image> renderFrameWithIndicators(std::shared_ptr<const vision::Image> frame,
                                                               std::vector<TouchIndicator>& indicators, base::Date now);

}  // namespace quarnel::capture
