// The window's type scale and palette: the font sizes and colours every screen draws its text,
// dividers, fills and status marks with, declared once. A component whose look a Part gives in
// full keeps its own looks struct (components.hpp, editor_looks.hpp); the rest binds to these.
// Colours are sRGB on the dark appearance the window always draws.
#pragma once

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
  static constexpr double sectionTitleSize = 20;
  static constexpr double displaySize = 22;
  static constexpr double modalTitleSize = 26;
  static constexpr double wordmarkSize = 72;     // the product name on the project screen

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
  static constexpr Rgba separator = whiteAt(0.1);
  static constexpr Rgba edge = whiteAt(0.12);
  static constexpr Rgba raisedFill = whiteAt(0.15);
  static constexpr Rgba selectedFill = whiteAt(0.18);
  static constexpr Rgba strongEdge = whiteAt(0.2);
  static constexpr Rgba sunkenFill = blackAt(0.05);
  static constexpr Rgba softShadow = blackAt(0.1);
  static constexpr Rgba shadow = blackAt(0.15);
  static constexpr Rgba glassTint = blackAt(0.3);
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
  static constexpr Rgba progressPanelFill = {0.13, 0.13, 0.15, 0.94};
  static constexpr Rgba fieldFill = {0.14, 0.15, 0.17, 1};
  static constexpr Rgba rowFill = {0.16, 0.16, 0.17, 1};
  static constexpr Rgba alertPanelFill = {0.16, 0.16, 0.18, 0.98};
  static constexpr Rgba menuFill = {0.17, 0.17, 0.18, 1};
  static constexpr Rgba warningBannerFill = {0.2, 0.13, 0.02, 0.95};
  static constexpr Rgba bannerText = hexColour(0xd0d0d5);
  static constexpr Rgba neutral = {0.5, 0.5, 0.5, 1};

  // The system colours.
  static constexpr Rgba red = hexColour(0xff453a);
  static constexpr Rgba green = hexColour(0x30d158);
  static constexpr Rgba blue = hexColour(0x0a84ff);
  static constexpr Rgba orange = hexColour(0xff9f0a);
  static constexpr Rgba yellow = hexColour(0xffd60a);
  static constexpr Rgba mint = hexColour(0x63e6e2);
  static constexpr Rgba purple = hexColour(0xbf5af2);
  static constexpr Rgba gray = hexColour(0x8e8e93);
  // A parameter's name among a step's fields.
  static constexpr Rgba parameterBlue = hexColour(0x3b82f6);
  // The light appearance's green and red, which the requirement and permission marks use.
  static constexpr Rgba markGreen = hexColour(0x34c759);
  static constexpr Rgba markRed = hexColour(0xff3b30);
  // A destructive action's title and symbol ("Reset Data").
  static constexpr Rgba destructive = {1, 0.27, 0.23, 0.8};
  // A selected row behind its text.
  static constexpr Rgba highlight = {0.04, 0.52, 1, 1};
  static constexpr Rgba selection = {0.04, 0.52, 1, 0.2};
  // A help text's tag and its outline.
  static constexpr Rgba tooltipFill = {0.16, 0.16, 0.18, 0.97};
  static constexpr Rgba tooltipEdge = whiteAt(0.12);
};

}  // namespace quarnel::shell
