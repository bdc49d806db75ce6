// The self-healing strip's looks under a step being healed and on the steps' toggles: the mint
// it is drawn in, the run colours it marks steps with, its shield and the toggles' help. How many rounds it counts
// is the transcript strip's own rule.
#pragma once

#include <string_view>

#include "app/shell/theme.hpp"
#include "app/ui/editor/editor_looks.hpp"

namespace quarnel::ui::editor {

struct HealingStripLooks {
  // The window's mint: it always draws the dark appearance.
  static constexpr Rgba mint{shell::ThemeLooks::mint.red, shell::ThemeLooks::mint.green, shell::ThemeLooks::mint.blue};
  static constexpr Rgba accent{0.133, 0.827, 0.933};
  static constexpr Rgba lightAccent{0.404, 0.910, 0.976};
  static constexpr Rgba green{48 / 255.0, 209 / 255.0, 88 / 255.0};
  static constexpr Rgba red{1, 69 / 255.0, 58 / 255.0};
  static constexpr Rgba orange{1, 159 / 255.0, 10 / 255.0};
  static constexpr std::string_view shieldSymbol = "shield.lefthalf.filled";
  // A step's toggle's help: the whole test healed, or the step's own switch on or off.
  static constexpr std::string_view toggleHelpFullTest = "Self-healing covers every step of this test";
  static constexpr std::string_view toggleHelpOn = "Self-healing on for this step";
  static constexpr std::string_view toggleHelpOff = "Self-healing off for this step";
};

}  // namespace quarnel::ui::editor
