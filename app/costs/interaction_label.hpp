// How a step is named in the cost records: its interaction class without "Interaction" as the
// type, and the type with the step's prompt, cut to 40 characters, as the title.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::costs {

// "TapInteraction" gives "Tap".
std::string interactionTypeLabel(std::string_view interactionClassName);

// The type alone for a blank prompt, else "<type> (<prompt>)" with the prompt trimmed and, past
// 40 user-perceived characters, cut to its first 37 followed by "...".
std::string interactionTitle(std::string_view typeLabel, std::string_view prompt);

}  // namespace quarnel::costs
