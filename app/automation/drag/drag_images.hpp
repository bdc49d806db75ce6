// The pictures of an automatic drag: a palette of marker colours drawn from the screen's own
// hue, the overview of every handle candidate, the three-panel comparison and two-panel
// validation images the tournament sends to the AI service, the handle positions image of the
// vision panel, and the plain-text tournament report. Everything is drawn off screen with
// Cairo and Pango; an image's point size is its canvas size and its pixel density that of the
// screenshot. Pure functions, safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/automation/drag_records.hpp"
#include "app/vision/image.hpp"

namespace quarnel::automation {

// Seven colours around the screenshot's average hue (offsets 0, +40, -40, +80, -80, +120,
// -120 degrees), saturation 0.9, brightness 0.95, named "color-1" to "color-7".
std::vector<NamedColor> makeCandidatePalette(const vision::Image& screenshot);
// Black on a colour whose luminance is above 0.5, white otherwise.
DragColor contrastingTextColor(const DragColor& color);

// Nothing for an empty list or a canvas that cannot be made.
std::optional<vision::Image> renderCandidatesImage(const vision::Image& screenshot,
                                                   const std::vector<HandleCandidate>& candidates);
// Panels A, ORIGINAL, B; marker colours by candidate number modulo the palette's size.
std::optional<vision::Image> renderMatchImage(const vision::Image& screenshot, const HandleCandidate& a,
                                              const HandleCandidate& b, const std::vector<NamedColor>& palette);
// Panels CANDIDATE, ORIGINAL.
std::optional<vision::Image> renderValidationImage(const vision::Image& screenshot, const HandleCandidate& candidate,
                                                   const std::vector<NamedColor>& palette);

struct HandleMarker {
  base::NormalizedPoint point;
  int number = 0;
  bool isCurrent = false;
};
// The screenshot with numbered discs in its own average colour, a dashed path through them
// and the target and current-position captions; the plain screenshot without markers.
std::optional<vision::Image> renderHandlePositionsImage(const vision::Image& screenshot,
                                                        const std::vector<HandleMarker>& markers,
                                                        const std::string& targetText);

std::string reportText(const TournamentDebugInfo& info);

}  // namespace quarnel::automation
