/*
 * Decides what an action icon shows and where each character of its rim label goes. Pointer events
 * set the hover flag, rimLabel turns that flag into a radius and font, and layout of the resulting
 * text gives the glyph positions. The compact form yields no circle, hover look or label.
 */
#include "app/projects/project_toolbar_icon.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::projects {

std::vector<std::string> userPerceivedCharacters(std::string_view text) {
  std::vector<std::string> characters;
  // Bytes that are not UTF-8 are drawn as the replacement character, never as broken glyphs.
  for (auto character : base::graphemes(text))
    characters.emplace_back(base::isValidUtf8(character) ? std::string(character) : std::string("\xEF\xBF\xBD"));
  return characters;
}

double CircularText::stepDegrees() const {
  auto count = userPerceivedCharacters(text).size();
  // Counting at least one character avoids a division by zero. Ten characters on 140 degrees with
  // tracking 0.2 give 14.2.
  return arcDegrees / static_cast<double>(std::max<std::size_t>(count, 1)) + tracking;
}

std::vector<CircularText::Glyph> CircularText::layout() const {
  auto characters = userPerceivedCharacters(text);
  // Same formula as stepDegrees, on the text already split; change both together.
  double step = arcDegrees / static_cast<double>(std::max<std::size_t>(characters.size(), 1)) + tracking;
  bool top = placement == Placement::top;
  // With y growing downwards, -90 is the top and 90 the bottom. Seven characters on 140 degrees
  // without tracking have step 20: the top runs from -150 to -30, the bottom from 150 to 30.
  double start = top ? -90 - (arcDegrees - step) / 2 : 90 + (arcDegrees - step) / 2;
  double direction = top ? 1 : -1;
  double glyphTurn = top ? 90 : -90;

  std::vector<Glyph> glyphs;
  glyphs.reserve(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    double angle = start + static_cast<double>(i) * direction * step;
    double radians = angle * std::numbers::pi / 180;
    // The character is moved out, so characters must not be read for its text afterwards.
    glyphs.push_back(Glyph{i, std::move(characters[i]), angle, angle + glyphTurn, radius * std::cos(radians),
                           radius * std::sin(radians)});
  }
  return glyphs;
}

std::optional<double> ProjectToolbarIcon::circleSide() const {
  if (isCompact) return std::nullopt;
  return circleDiameter;
}

std::optional<HoverLook> ProjectToolbarIcon::hoverLook() const {
  if (isCompact) return std::nullopt;
  return kHover;
}

std::optional<CircularText> ProjectToolbarIcon::rimLabel() const {
  if (isCompact || !label || label->empty()) return std::nullopt;
  CircularText text;
  text.text = *label;
  // 51.5 at rest and 52.5 under the pointer.
  text.radius = circleDiameter / 2 - 6 + (isLabelHovered ? 1 : 0);
  text.arcDegrees = kLabelArcDegrees;
  text.placement = CircularText::Placement::bottom;
  text.font = isLabelHovered ? Font{13, FontWeight::bold, FontDesign::monospaced}
                             : Font{11, FontWeight::semibold, FontDesign::monospaced};
  text.color = kLabelColor;
  text.tracking = kLabelTracking;
  return text;
}

void ProjectToolbarIcon::pointerEntered() {
  if (!isCompact) isLabelHovered = true;
}

void ProjectToolbarIcon::pointerExited() {
  if (!isCompact) isLabelHovered = false;
}

}  // namespace quarnel::projects
