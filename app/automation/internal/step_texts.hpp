// Small texts the engine's roads write into their log lines and reasons, defined once for
// every road that writes them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/model/toolbox_item.hpp"

namespace quarnel::automation::internal {

// The name a step goes by in log lines and reasons: its interaction's title, else its own.
inline std::string titleOf(const model::ToolboxItem& step) {
  return step.interaction() ? step.interaction()->title() : step.title();
}

// A fraction of the screen with one decimal: "42.5%".
inline std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", fraction * 100);
  return text;
}

// An optional text as the debug dumps of model answers write it: quoted, or nil.
inline std::string optionalText(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "nil"; }

}  // namespace quarnel::automation::internal
