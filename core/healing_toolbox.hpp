// The toolbox text that the self-healing planner sends with every planning round: it limits
// the model's repair steps ("healingSteps") to builtIn, tap, scroll and delay, in the same
// vocabulary as the test-creation tool's input schema.
#pragma once

#include <string>

namespace quarnel::core {

struct HealingToolboxPrompt {
  // The whole text: lines separated by single line breaks, indented with spaces, no trailing
  // line break. The command and region lists come from the enumerations' case lists, so a new
  // case shows up here without editing the text.
  static std::string make();
};

// The name the self-healing planner's callers know the toolbox prompt by.
using HealingSubsetSpec = HealingToolboxPrompt;

}  // namespace quarnel::core
