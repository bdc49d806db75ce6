// Turning the planner's recovery steps into ordinary test steps, the same way for a step that
// healing runs and for one that a promotion writes into a test, and the reasoning step shown for
// each planner round.
#pragma once

#include <string>

#include "app/healing/healing_records.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::healing {

// A new step (not part of a test) for "builtIn", "tap", "delay" or "scroll"; nothing for any
// other type, or a built-in step without a known command.
model::ToolboxItemPtr makeRecoveryStep(const HealingStepDTO& dto);
// "Do you see <text>?" for a non-blank text, else "Do you see the target element?".
std::string visualAssertPrompt(const std::string& target);
// The reasoning note of a round, part of the healing test.
model::ToolboxItemPtr makeReasoningStep(const std::string& reasoning);

}  // namespace quarnel::healing
