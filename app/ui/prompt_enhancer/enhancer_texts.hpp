// The prompt enhancer's own words: its wand's help and the popover's headings and buttons. The
// loading line, the suggestion and the failure text come from the enhancer's view model.
#pragma once

#include <string_view>

namespace quarnel::ui::prompt_enhancer {

struct EnhancerTexts {
  static constexpr std::string_view wandHelp = "Improve this step's prompt with Quarnel";
  static constexpr std::string_view suggestionHeading = "Suggested rewrite";
  static constexpr std::string_view currentHeading = "CURRENT";
  static constexpr std::string_view suggestedHeading = "SUGGESTED";
  static constexpr std::string_view whyHeading = "WHY";
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view apply = "Apply";
  static constexpr std::string_view close = "Close";
};

}  // namespace quarnel::ui::prompt_enhancer
