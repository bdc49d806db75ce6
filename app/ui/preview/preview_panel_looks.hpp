// The device preview pane's looks that are the pane's own drawing: its margins, the palette of
// its status and quick-connect panels, their type sizes and the focus veil's dimming. The
// pane's geometry and the banners' and veil's measures are beside their rules (preview_pane.hpp,
// focus_veil.hpp).
#pragma once

#include <string_view>

#include "app/shell/theme.hpp"

namespace quarnel::ui::preview {

struct PreviewPanelLooks {
  // The platform's default padding on every edge of the pane.
  static constexpr double paneMargin = shell::ThemeLooks::defaultPadding;
  static constexpr shell::Rgba accent{0.133, 0.827, 0.933};
  static constexpr shell::Rgba lightAccent{0.404, 0.910, 0.976};
  static constexpr shell::Rgba placeholderFill{0, 0, 0, 0.3};
  static constexpr shell::Rgba cardFill{1, 1, 1, 0.06};
  static constexpr double cardRadius = 12;
  // The system colours, in their dark-appearance values.
  static constexpr shell::Rgba orange = shell::ThemeLooks::orange;
  static constexpr shell::Rgba green = shell::ThemeLooks::green;
  static constexpr shell::Rgba gray = shell::ThemeLooks::gray;
  static constexpr shell::Rgba red = shell::ThemeLooks::red;
  static constexpr double failureIconSize = 36;
  static constexpr shell::Rgba failureIconColor{1.0, 159 / 255.0, 10 / 255.0, 0.7};
  static constexpr double unlockIconSize = 40;
  static constexpr double statusTitleSize = 14;
  static constexpr shell::Rgba statusTitleColor{1, 1, 1, 0.7};
  static constexpr double statusSubtitleSize = 12;
  static constexpr shell::Rgba statusSubtitleColor{1, 1, 1, 0.4};
  static constexpr double statusSubtitleWidth = 220;
  static constexpr std::string_view retryLine = "Retrying automatically\u2026";
  static constexpr shell::Rgba retryLineColor{1, 1, 1, 0.3};
  static constexpr double panelSpacing = 16;
  static constexpr double contentSpacing = 20;
  static constexpr double textSpacing = 6;
  static constexpr double headerSymbolSize = 48;
  static constexpr shell::Rgba headerSymbolColor{1, 1, 1, 0.3};
  static constexpr double headerTitleSize = 13;
  static constexpr shell::Rgba headerTitleColor{1, 1, 1, 0.5};
  static constexpr double headerSubtitleSize = 12;
  static constexpr shell::Rgba headerSubtitleColor{1, 1, 1, 0.3};
  static constexpr double headerSubtitleWidth = 180;
  static constexpr double bodySize = 13;
  static constexpr shell::Rgba sectionTitleColor{1, 1, 1, 0.5};
  static constexpr shell::Rgba statusTextColor{1, 1, 1, 0.45};
  static constexpr double circleSize = 7;
  static constexpr double refreshSize = 24;
  static constexpr double captionSize = 11;
  static constexpr double switchWidth = 36;
  static constexpr double switchHeight = 20;
  static constexpr shell::Rgba switchOffFill{1, 1, 1, 0.18};
  static constexpr shell::Rgba veilDim{0, 0, 0, 0.35};
};

}  // namespace quarnel::ui::preview
