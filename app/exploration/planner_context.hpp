// What an authoring session tells the planner about the project: the existing tests, the
// step groups of the template library it may reuse, and the summary of each finished goal
// for the goals after it. Free functions over the document objects; they change nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/exploration/goals.hpp"
#include "app/inference/planner_records.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/model/test.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/uuid.hpp"

namespace quarnel::exploration {

// The planner's reasoning tiles, and the built-in steps that open or close the app under test.
bool isReasoningTile(const model::ToolboxItem& step);
bool opensOrClosesApp(const model::ToolboxItem& step);

// Nothing but waits and delays once scaffold, reasoning and app open/close steps are set aside.
bool lacksFunctionalSteps(const model::Test& test);

// "<interactionType>: <prompt, or the title when the prompt is empty>".
std::string stepSummary(const model::ToolboxItem& step);
// Positions count from 1: `position` is counted from 0.
inference::AuthoredStepDTO makeAuthoredStepEntry(std::size_t position, const model::ToolboxItem& step);
// Nothing for the left-out test, a test without functional steps, or one without counted steps.
std::optional<inference::ExistingTestDTO> makeExistingTestEntry(const model::Test& test,
                                                                const std::optional<base::Uuid>& leaveOut);
// The editor's tests in its order.
std::vector<inference::ExistingTestDTO> buildExistingTestInventory(const std::vector<model::TestPtr>& tests,
                                                                   const std::optional<base::Uuid>& leaveOut);

struct AuthoringProject {
  base::Uuid id;
  std::string name;
};
// The library's templates offered to `project` (every one without a project), in library order.
std::vector<inference::ExistingUDIDTO> buildAvailableUserDefinedList(const std::vector<model::UserDefinedTemplate>& templates,
                                                                     const std::optional<AuthoringProject>& project);

// A finished goal as later goals of the same session are told about it; `test` may be null.
inference::CompletedGoalDTO authoringOutcomeStatus(const ExplorationGoalOutcome& outcome, const ExplorationGoal& goal,
                                                   const model::Test* test);

}  // namespace quarnel::exploration
