/*
 * Builds the type and title strings of cost records; lengths are counted in grapheme clusters, so
 * an accented letter is not split by the cut.
 */
#include "app/costs/interaction_label.hpp"

#include "base/text.hpp"

namespace quarnel::costs {

std::string interactionTypeLabel(std::string_view interactionClassName) {
  constexpr std::string_view kSuffix = "Interaction";
  std::string label(interactionClassName);
  for (auto at = label.find(kSuffix); at != std::string::npos; at = label.find(kSuffix, at)) label.erase(at, kSuffix.size());
  return label;
}

std::string interactionTitle(std::string_view typeLabel, std::string_view prompt) {
  constexpr std::size_t kMaxPrompt = 40, kKept = 37;
  std::string_view text = base::trimmed(prompt);
  if (text.empty()) return std::string(typeLabel);
  std::string shown(text);
  // Counting can stop at 41, which is enough to know the prompt is too long. The 37 kept
  // characters and the three dots make 40 again.
  if (base::graphemeCountUpTo(text, kMaxPrompt + 1) > kMaxPrompt)
    shown = std::string(base::firstGraphemes(text, kKept)) + "...";
  return std::string(typeLabel) + " (" + shown + ")";
}

}  // namespace quarnel::costs
