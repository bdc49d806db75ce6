// The project window's action icon (a glass circle with its name along the rim on the landing
// screen, the bare symbol in the toolbar) and the layout of text along an arc. Also the small
// drawing values (fonts, animations, transitions, looks) that the window's screens share, so
// the Qt Quick screens only draw what these models decide.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/color.hpp"
#include "base/observable.hpp"

namespace quarnel::projects {

using Color = model::Color;

inline constexpr Color kWhite{1, 1, 1, 1};
constexpr Color black(double opacity) { return Color{0, 0, 0, opacity}; }
constexpr Color white(double opacity) { return Color{1, 1, 1, opacity}; }
// The accent of the project screens and its lighter companion.
inline constexpr Color kAccentColor{0.133, 0.827, 0.933, 1};
inline constexpr Color kAccentLightColor{0.404, 0.91, 0.976, 1};
// The glow of hovered icons and of the logo.
inline constexpr Color kHoverGlowColor{0, 0.85, 0.85, 1};

enum class FontWeight { thin, regular, medium, semibold, bold, heavy };
enum class FontDesign { standard, monospaced };
// Named text styles of the system font, for texts that follow the user's text size.
enum class TextStyle { largeTitle, body };

struct Font {
  double size = 13;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::standard;
  bool operator==(const Font&) const = default;
};

enum class AnimationCurve {
  easeInOut,
  // A spring given by its perceived duration and bounce.
  springByDuration,
  // A spring given by its response time and damping fraction.
  springByResponse,
};

// How a change animates. Only the fields of the curve matter; the others stay zero.
struct Animation {
  AnimationCurve curve = AnimationCurve::easeInOut;
  double duration = 0;  // seconds: ease-in-out length, spring duration or response
  double bounce = 0;
  double dampingFraction = 0;
  double blendDuration = 0;

  static constexpr Animation easeInOut(double seconds) { return {AnimationCurve::easeInOut, seconds, 0, 0, 0}; }
  static constexpr Animation spring(double duration, double bounce, double blendDuration) {
    return {AnimationCurve::springByDuration, duration, bounce, 0, blendDuration};
  }
  static constexpr Animation springResponse(double response, double dampingFraction, double blendDuration) {
    return {AnimationCurve::springByResponse, response, 0, dampingFraction, blendDuration};
  }
  bool operator==(const Animation&) const = default;
};

// How a view enters and leaves: an optional scale about its centre, with or without a fade.
struct Transition {
  std::optional<double> scale;
  bool fades = true;

  static constexpr Transition opacity() { return {std::nullopt, true}; }
  static constexpr Transition scaleAndFade(double scale) { return {scale, true}; }
  bool operator==(const Transition&) const = default;
};

// The shared glass panel behind a card.
struct GlassPanelLook {
  double cornerRadius = 0;
  std::optional<Color> tint;
  bool operator==(const GlassPanelLook&) const = default;
};

// The shared hover effect: lift, glow in `tint` following the pointer, `idleOpacity` at rest.
struct HoverLook {
  double liftScale = 1;
  Color tint;
  double idleOpacity = 1;
  bool operator==(const HoverLook&) const = default;
};

// The presenter's flag that a modal or dialog receives to close itself.
struct FlagBinding {
  std::function<bool()> get;
  std::function<void(bool)> set;

  static FlagBinding to(base::Observable<bool>& flag) {
    return {[&flag] { return flag.value(); }, [&flag](bool value) { flag.set(value); }};
  }
};

// The user-perceived characters (grapheme clusters) of `text`, in order: a letter with its
// combining marks, a flag or a family emoji is one entry. Bytes that are not UTF-8 come out as
// U+FFFD, one replacement per bad sequence, so the result is always drawable text.
std::vector<std::string> userPerceivedCharacters(std::string_view text);

// A short text laid out along an arc of a circle, one upright character at a time.
struct CircularText {
  enum class Placement { top, bottom };

  // Where one character is drawn: rotated about its own centre by `rotationDegrees`, then
  // moved from the centre of the view by (`x`, `y`), y growing downwards.
  struct Glyph {
    std::size_t position = 0;  // index in the text, the key of its view
    std::string character;
    double angleDegrees = 0;
    double rotationDegrees = 0;
    double x = 0;
    double y = 0;
  };

  std::string text;
  double radius = 0;
  double arcDegrees = 0;
  Placement placement = Placement::top;
  Font font;
  Color color;
  double tracking = 0;  // degrees added to the angular step between characters

  // The angle between neighbouring characters: the arc shared by the characters, plus the
  // tracking. An empty text still has a step (the whole arc plus tracking) but no glyphs.
  double stepDegrees() const;
  // Both placements read left to right: along the top the angles grow, along the bottom they
  // shrink, so every character stays upright.
  std::vector<Glyph> layout() const;
};

// One project action's icon. The landing form is a glass circle that lifts under the pointer
// and writes its label along the lower rim; the compact form is the bare symbol.
struct ProjectToolbarIcon {
  static constexpr double landingIconSize = 48;
  static constexpr double compactIconSize = 25;
  static constexpr double circleDiameter = 115;

  static constexpr FontWeight kGlyphWeight = FontWeight::thin;
  static constexpr Color kCircleTint = white(0.06);
  static constexpr HoverLook kHover{1.05, kHoverGlowColor, 0.65};
  static constexpr double kLabelArcDegrees = 140;
  static constexpr double kLabelTracking = 0.2;
  static constexpr Color kLabelColor = white(0.7);
  static constexpr double kLabelRestingRotationDegrees = 40;
  // Radius, font and rotation of the label change with this spring when the hover changes.
  static constexpr Animation kLabelAnimation = Animation::springResponse(0.3, 0.72, 0);

  std::string systemName;
  bool isCompact = false;
  std::optional<std::string> label;
  bool isLabelHovered = false;

  double glyphSize() const { return isCompact ? compactIconSize : landingIconSize; }
  // The glyph is drawn monochrome with the shared glass symbol look in this colour.
  Color glyphColor() const { return isCompact ? kWhite : white(0.75); }
  // Landing form: the glyph sits centred in a square of this side with the glass circle
  // tinted `kCircleTint`. Compact form: no frame and no circle.
  std::optional<double> circleSide() const;
  std::optional<HoverLook> hoverLook() const;
  // The rim label, drawn centred in a `circleDiameter` square without hit testing so clicks
  // reach the icon: only in the landing form with a label that is present and not empty.
  std::optional<CircularText> rimLabel() const;
  double rimLabelRotationDegrees() const { return isLabelHovered ? 0 : kLabelRestingRotationDegrees; }

  // Hover tracking of the landing form; the compact form ignores the pointer.
  void pointerEntered();
  void pointerExited();
};

}  // namespace quarnel::projects
