// The window's type scale, palette and motion: the font sizes and colours every screen draws its text,
// dividers, fills and status marks with, declared once. A component whose look is given in
// full keeps its own looks struct (components.hpp, editor_looks.hpp); the rest binds to these.
// Colours are sRGB on the dark appearance the window always draws.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarnel::shell {

struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 1;
};

// #rrggbb as written in a design, at `alpha`.
constexpr Rgba hexColour(unsigned rgb, double alpha = 1) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}
constexpr Rgba whiteAt(double alpha) { return {1, 1, 1, alpha}; }
constexpr Rgba blackAt(double alpha) { return {0, 0, 0, alpha}; }

struct ThemeLooks {
  // The text styles the screens name, at the sizes and weights (100–900, 400 regular, 700
  // bold) the desktop's own styles have. A text whose look names a style binds to it by name.
  static constexpr double largeTitleSize = 26, titleSize = 22, title2Size = 17, title3Size = 15;
  static constexpr double headlineSize = 13, bodySize = 13, calloutSize = 12, subheadlineSize = 11;
  static constexpr double footnoteSize = 10, captionSize = 10;
  static constexpr int largeTitleWeight = 400, titleWeight = 400, title2Weight = 400, title3Weight = 400;
  static constexpr int headlineWeight = 700, bodyWeight = 400, calloutWeight = 400, subheadlineWeight = 400;
  static constexpr int footnoteWeight = 400, captionWeight = 400;

  // Sizes in pixels for the texts whose look gives a size rather than a style, smallest first.
  static constexpr double tinySize = 9;          // a tag inside a row ("NEW", a state badge)
  static constexpr double smallCaptionSize = 10;
  static constexpr double detailSize = 12;
  static constexpr double emphasisSize = 14;
  static constexpr double sheetTitleSize = 17;
  static constexpr double alertTitleSize = 18;
  // The face of a text whose look names the rounded design: Debian's rounded sans (the package
  // fonts-quicksand); without it fontconfig falls back to the default sans.
  static constexpr const char* roundedFamily = "Quicksand";
  static constexpr double sectionTitleSize = 20;
  static constexpr double displaySize = 22;
  // The desktop's own indeterminate spinner at its regular size, where a look names the
  // platform's spinner rather than the accent one.
  static constexpr double systemSpinnerSize = 32;
  static constexpr double modalTitleSize = 26;
  static constexpr double wordmarkSize = 72;     // the product name on the project screen

  // The platform's own layout values, where a look says "the default spacing" (between the
  // items of a stack that gives none) or "the default padding" (around a view padded without a
  // length).
  static constexpr double defaultSpacing = 8;
  static constexpr double defaultPadding = 16;
  // The control sizes a look names ("small control size", "large control size"): a push
  // button's height and its title's size at each. The regular size is what a control has when
  // its look names none.
  static constexpr double miniControlHeight = 15, miniControlFontSize = 9;
  static constexpr double smallControlHeight = 18, smallControlFontSize = 11;
  static constexpr double regularControlHeight = 21, regularControlFontSize = 13;
  static constexpr double largeControlHeight = 28, largeControlFontSize = 13;
  // The platform's spinning progress indicator at the sizes a look names: "the smallest control
  // size" (mini), "small", and the regular size (systemSpinnerSize).
  static constexpr double smallestSpinnerSize = 10;
  static constexpr double smallSpinnerSize = 16;
  // The desktop's spinner fades in and out over a quarter second and turns once a second, as
  // the toolkit's own style draws it.
  static constexpr int systemSpinnerFadeMs = 250;
  static constexpr int systemSpinnerTurnMs = 1000;
  // "A divider": the platform's one-point rule between groups, in the separator colour.
  static constexpr double dividerThickness = 1;

  // A help text shown while the pointer rests on a control: the window's own dark tag.
  static constexpr double tooltipCornerRadius = 6, tooltipPadX = 8, tooltipPadY = 5, tooltipMaxWidth = 320;
  static constexpr int tooltipDelayMs = 500;

  // Text and symbols, strongest first.
  static constexpr Rgba label = whiteAt(1);
  static constexpr Rgba prominentLabel = whiteAt(0.85);
  static constexpr Rgba controlLabel = whiteAt(0.8);
  static constexpr Rgba tertiaryLabel = whiteAt(0.6);
  static constexpr Rgba quaternaryLabel = whiteAt(0.4);
  static constexpr Rgba faintLabel = whiteAt(0.35);
  static constexpr Rgba secondaryLabel = hexColour(0x98989f);
  // Ink on the accent's fill (a primary button's title).
  static constexpr Rgba onAccent = {0.031, 0.2, 0.267, 1};
  static constexpr Rgba black = blackAt(1);

  // Lines and fills over the glass, faintest first.
  static constexpr Rgba subtleFill = whiteAt(0.05);
  static constexpr Rgba fill = whiteAt(0.08);
  // The platform's separator colour on the dark appearance; "a divider" draws in it.
  static constexpr Rgba separator = whiteAt(0.1);
  static constexpr Rgba divider = separator;
  static constexpr Rgba edge = whiteAt(0.12);
  static constexpr Rgba raisedFill = whiteAt(0.15);
  static constexpr Rgba selectedFill = whiteAt(0.18);
  static constexpr Rgba strongEdge = whiteAt(0.2);
  static constexpr Rgba sunkenFill = blackAt(0.05);
  static constexpr Rgba softShadow = blackAt(0.1);
  static constexpr Rgba shadow = blackAt(0.15);
  static constexpr Rgba glassTint = blackAt(0.3);
  // The glass layer itself where no blurring material stands behind a panel: a dark, nearly
  // opaque fill under the panel's tint.
  static constexpr Rgba glassLayer = {0.16, 0.17, 0.2, 0.92};
  // The glass ("a translucent blurred layer clipped to the shape"): a glass shape over the
  // window's content shows that content blurred, a Gaussian of this deviation in pixels, lit a
  // little by the glass's own frost, then under the shape's tint. Where nothing is blurred
  // beneath a shape (the window's own fill, the software renderer) glassLayer stands in for it.
  static constexpr double glassBlurRadius = 12;
  static constexpr Rgba glassFrost = whiteAt(0.05);
  // The one blurred copy of the window that every glass shape samples is drawn at this share of
  // the window's size: a quarter blurs with a kernel a quarter as wide, and the blur hides it.
  static constexpr double glassBackdropScale = 0.25;
  // The thinnest translucent material the platform offers (a panel "on the thinnest material"):
  // the same blurred copy under a faint dark tint, so what lies beneath shows through most;
  // where nothing can be blurred (the software renderer), this nearly opaque fill in its place.
  static constexpr Rgba thinnestMaterial = {0.1, 0.1, 0.12, 0.3};
  static constexpr Rgba thinnestMaterialFlat = {0.13, 0.13, 0.15, 0.94};
  static constexpr Rgba scrim = blackAt(0.4);
  static constexpr Rgba backdrop = blackAt(0.5);

  // Surfaces drawn opaque under glass-free panels, darkest first.
  static constexpr Rgba windowFill = hexColour(0x101114);
  static constexpr Rgba inkOnLight = hexColour(0x0b0c0e);  // text on a light button
  static constexpr Rgba groupedFill = hexColour(0x1c1c1e);
  static constexpr Rgba sheetFill = hexColour(0x1c1d23);
  static constexpr Rgba popoverFill = hexColour(0x24262c);
  static constexpr Rgba alertFill = hexColour(0x2a2b30);
  static constexpr Rgba dialogFill = hexColour(0x2c2c2e);
  static constexpr Rgba overlayPanelFill = {0.12, 0.12, 0.14, 0.96};
  static constexpr Rgba fieldFill = {0.14, 0.15, 0.17, 1};
  static constexpr Rgba rowFill = {0.16, 0.16, 0.17, 1};
  static constexpr Rgba alertPanelFill = {0.16, 0.16, 0.18, 0.98};
  static constexpr Rgba menuFill = {0.17, 0.17, 0.18, 1};
  static constexpr Rgba warningBannerFill = {0.2, 0.13, 0.02, 0.95};
  static constexpr Rgba bannerText = hexColour(0xd0d0d5);
  static constexpr Rgba neutral = {0.5, 0.5, 0.5, 1};

  // The system colours, in their dark-appearance values (the window is always dark): a look's
  // "system red" is #FF453A here, never the light appearance's #FF3B30.
  static constexpr Rgba red = hexColour(0xff453a);
  static constexpr Rgba green = hexColour(0x30d158);
  static constexpr Rgba blue = hexColour(0x0a84ff);
  static constexpr Rgba orange = hexColour(0xff9f0a);
  static constexpr Rgba yellow = hexColour(0xffd60a);
  static constexpr Rgba mint = hexColour(0x63e6e2);
  static constexpr Rgba purple = hexColour(0xbf5af2);
  static constexpr Rgba gray = hexColour(0x98989d);
  static constexpr Rgba indigo = hexColour(0x5e5ce6);
  static constexpr Rgba cyan = hexColour(0x64d2ff);
  static constexpr Rgba teal = hexColour(0x40c8e0);
  // A destructive action's title and symbol ("Reset Data").
  static constexpr Rgba destructive = {1, 0.27, 0.23, 0.8};
  // A selected row behind its text.
  static constexpr Rgba highlight = {0.04, 0.52, 1, 1};
  static constexpr Rgba selection = {0.04, 0.52, 1, 0.2};
  // A help text's tag and its outline.
  static constexpr Rgba tooltipFill = {0.16, 0.16, 0.18, 0.97};
  static constexpr Rgba tooltipEdge = whiteAt(0.12);
  // The platform's control-background colour on the dark appearance: the ground a look names
  // for a box of controls or a list's rows ("on the control-background colour").
  static constexpr Rgba controlBackground = hexColour(0x1e1e1e);
  // The platform's group box ("a group box whose label is …"): the label stands above a framed
  // box, this far from it; the box holds its content this far in, rounded, on a faint fill with
  // a faint edge.
  static constexpr double groupBoxLabelGap = 4, groupBoxInset = 12, groupBoxCornerRadius = 8;
  static constexpr Rgba groupBoxFill = whiteAt(0.04);
  static constexpr Rgba groupBoxEdge = whiteAt(0.1);
};

// A spring as a design gives it: its response, about the seconds one swing takes, and its damping
// fraction, 1 settling without overshoot and less ringing past the target.
struct Spring {
  double response = 0;
  double dampingFraction = 1;
  bool operator==(const Spring&) const = default;
};

// The two constants of Qt Quick's SpringAnimation for a spring. Qt steps its springs every
// 16 ms: v += spring * (to - x) - damping * v, then x += v * 0.016, v in units a second. Over one
// step that is a linear map of (distance, step) whose determinant is 1 - damping and whose trace
// is 2 - 0.016 * spring - damping. A spring of angular frequency w = 2 pi / response and damping
// fraction z moves, over 16 ms, as the map whose eigenvalues are e^(-z w h -/+ i w sqrt(1 - z^2) h)
// (h = 0.016 s): matching the two gives damping = 1 - e^(-2 z w h) and
// spring = (1 + e^(-2 z w h) - 2 e^(-z w h) cos(w sqrt(1 - z^2) h)) / h (cosh past critical
// damping), so Qt's spring swings, overshoots and settles as the design's at every frame. The
// simpler spring = w^2 h, damping = 2 z w h holds only for slow springs: a quick one would ring
// and overshoot more than its design, and a heavily damped one would ask Qt for a damping above
// the 1 it takes.
struct SpringSteps {
  double spring = 0;
  double damping = 0;
};
inline constexpr double kSpringStepSeconds = 0.016;
inline SpringSteps springSteps(Spring given) {
  if (given.response <= 0) return {};
  const double h = kSpringStepSeconds;
  const double omega = 2 * std::numbers::pi / given.response;
  const double zeta = std::max(given.dampingFraction, 0.0);
  const double decay = std::exp(-zeta * omega * h);
  const double swing = omega * std::sqrt(std::abs(1 - zeta * zeta)) * h;
  const double sum = 2 * decay * (zeta < 1 ? std::cos(swing) : std::cosh(swing));
  return {(1 + decay * decay - sum) / h, 1 - decay * decay};
}

// The window's motion: how long a change takes and with which curve, the springs and the scale
// a view enters from, declared once. Seconds here; QML reads them in milliseconds.
struct MotionLooks {
  // Ease-in-out (or, where a view says so, ease-out) lengths, shortest first.
  static constexpr double instantSeconds = 0;       // a step of a timeline that waits for nothing
  static constexpr double beatSeconds = 0.05;       // the short hold between a touch's phases
  static constexpr double pressSeconds = 0.15;      // a control pressed, a drop target lit
  static constexpr double leadSeconds = 0.15;       // the wait before a drawn finger starts to travel
  static constexpr double dragSettleSeconds = 0.18; // a row moving aside under a drag
  static constexpr double quickSeconds = 0.2;       // a section, overlay, sheet closing, a fade
  static constexpr double scaffoldSeconds = 0.22;   // the runtime scaffold's steps coming and going
  static constexpr double shortSeconds = 0.25;      // an edit column opening, a banner, a scroll
  static constexpr double layoutSeconds = 0.3;      // a block changing its layout, side columns at a run
  static constexpr double fadeOutSeconds = 0.4;     // a finger lifting and fading
  static constexpr double rippleSeconds = 0.45;     // a tap's ring, the add button's turn, a scroll bar's wait
  static constexpr double blinkSeconds = 0.5;       // one leg of a live badge's blink
  static constexpr double breathSeconds = 0.6;      // one leg of a waiting dot's breath; a scroll's travel
  static constexpr double arrowDelaySeconds = 0.65; // a drag's arrow showing after the finger sets off
  static constexpr double dragTravelSeconds = 0.7;  // a drag's travel
  static constexpr double glowPulseSeconds = 1.5;   // one leg of a running step's glow

  // A view that enters with a scale comes in from this size, with a fade.
  static constexpr double entryScale = 0.9;
  // A layer over the whole window (a scheduled run's progress) comes in from this size, with a fade.
  static constexpr double layerEntryScale = 0.95;
  // The floating update button leaves at this size.
  static constexpr double exitScale = 0.92;
  // A glass button held down.
  static constexpr double pressedScale = 0.97;
  // A symbol's answer to its action: a bounce to this size, a wiggle by these degrees each way,
  // a pulse down to this opacity.
  static constexpr double symbolBounceScale = 1.2;
  static constexpr double symbolWiggleDegrees = 12;
  static constexpr double symbolPulseOpacity = 0.35;

  // Springs, by what they move.
  static constexpr Spring windowSpring{0.5, 1};     // the window when a run starts or ends
  static constexpr Spring tileSpring{0.55, 0.85};   // an authored test's steps inserted, removed, moved
  static constexpr Spring orderSpring{0.26, 0.86};  // a list's order
  static constexpr Spring labelSpring{0.3, 0.72};   // a landing action's label turning and growing
  static constexpr Spring liftSpring{0.35, 0.75};   // a landing action lifting under the pointer: its scale, opacity, highlight and shadow
  // Interactive springs, retargeted as the pointer moves (each keeps its speed as it turns).
  static constexpr Spring followSpring{0.12, 0.8};      // a landing action's highlight following the pointer
  static constexpr Spring glowFollowSpring{0.15, 0.8};  // the logo's glow following the pointer
  static constexpr Spring layerSpring{0.3, 0.8};    // a dialog layer coming and going
  static constexpr Spring pressSpring{0.25, 0.8};   // a pressed button's options showing
  static constexpr Spring touchSpring{0.25, 0.55};  // a drawn tap pressing in
  static constexpr Spring fingerSpring{0.2, 0.7};   // a drawn finger's disc landing
  static constexpr Spring cutoutSpring{0.35, 0.8};  // the focus veil's cut-out gliding to its target
  static constexpr Spring stripSpring{0.4, 1};      // the healing strip growing with its transcript
  static constexpr Spring footerSpring{0.3, 0.825}; // a step's failure footer or healing strip coming under its card
  static constexpr Spring noticeSpring{0.55, 0.7};  // the floating update button coming and going
  // A step drag's end: the drop committed, and the drag cancelled or its session reset; the
  // ghost and the rows settle on it.
  static constexpr Spring dropCommitSpring{0.38, 0.88};
  static constexpr Spring dropCancelSpring{0.22, 0.86};
  // A spring stops once its distance and speed are both below these: a quarter pixel for a
  // position or a size, a two-hundredth for a scale or an opacity.
  static constexpr double springPixelEpsilon = 0.25;
  static constexpr double springUnitEpsilon = 0.005;
};

}  // namespace quarnel::shell
