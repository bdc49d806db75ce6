/*
 * Turns tests, library templates and finished goals into the plain records a planner request
 * carries. Step lists first pass through one filter that drops what is not part of the authored
 * flow, and the texts and positions are then made from what is left. Tests also lose their app
 * open and close steps, while templates keep them. A test or template with nothing useful left is
 * not listed, but a finished goal is reported even without steps.
 */
#include "app/exploration/planner_context.hpp"

#include "app/model/action_interactions.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

// Caps the summaries alone. A test with nine counted steps gives six summaries but nine full step
// bodies.
constexpr std::size_t kSummaryCount = 6;

// The steps a record describes, in stored order; templates keep their app open and close steps.
std::vector<model::ToolboxItemPtr> countedSteps(const model::ToolboxItems& steps, bool keepAppOpenAndClose) {
  // What comes out is neither null nor without an interaction, which lets the callers dereference
  // both unchecked.
  std::vector<model::ToolboxItemPtr> counted;
  for (const auto& step : steps) {
    // The null tests must stay in front, since the later conditions dereference the step.
    if (!step || !step->interaction() || step->isRuntimeScaffold || isReasoningTile(*step)) continue;
    if (!keepAppOpenAndClose && opensOrClosesApp(*step)) continue;
    counted.push_back(step);
  }
  return counted;
}

// Needs a step with an interaction. The result is empty when prompt and title both are.
std::string promptText(const model::ToolboxItem& step) {
  const auto& interaction = *step.interaction();
  return interaction.prompt().empty() ? interaction.title() : interaction.prompt();
}

std::vector<std::string> summaries(const std::vector<model::ToolboxItemPtr>& steps) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < steps.size() && i < kSummaryCount; ++i) out.push_back(stepSummary(*steps[i]));
  return out;
}

}  // namespace

// A step without an interaction is not a reasoning tile.
bool isReasoningTile(const model::ToolboxItem& step) {
  return step.interaction() && step.interaction()->kind() == model::InteractionKind::explorationReasoning;
}

// The cast gives null for other interactions and for a missing one, so both answer false. Built-in
// steps with other commands count as ordinary steps.
bool opensOrClosesApp(const model::ToolboxItem& step) {
  auto builtIn = std::dynamic_pointer_cast<model::BuiltInInteraction>(step.interaction());
  return builtIn && (builtIn->command() == core::BuiltInCommand::openApplication ||
                     builtIn->command() == core::BuiltInCommand::terminateApplication);
}

// True for an empty test as well, since the loop then finds nothing to object to. One step that is
// neither a wait nor a delay is enough for false.
bool lacksFunctionalSteps(const model::Test& test) {
  for (const auto& step : countedSteps(test.toolboxItems(), false)) {
    auto kind = step->interaction()->kind();
    if (kind != model::InteractionKind::waitToLoad && kind != model::InteractionKind::delay) return false;
  }
  return true;
}

std::string stepSummary(const model::ToolboxItem& step) {
  // Keeps the separator, so the text has the same shape as for a step whose type and prompt are
  // both empty.
  if (!step.interaction()) return ": ";
  return step.interaction()->interactionType() + ": " + promptText(step);
}

inference::AuthoredStepDTO makeAuthoredStepEntry(std::size_t position, const model::ToolboxItem& step) {
  return {.position = static_cast<std::int64_t>(position) + 1,
          .interactionType = step.interaction() ? step.interaction()->interactionType() : std::string(),
          .prompt = step.interaction() ? promptText(step) : std::string()};
}

std::optional<inference::ExistingTestDTO> makeExistingTestEntry(const model::Test& test,
                                                                const std::optional<base::Uuid>& leaveOut) {
  if (leaveOut && test.id() == *leaveOut) return std::nullopt;
  if (lacksFunctionalSteps(test)) return std::nullopt;
  auto steps = countedSteps(test.toolboxItems(), false);
  if (steps.empty()) return std::nullopt;
  std::vector<inference::AuthoredStepDTO> bodies;
  // The position counts the filtered steps, not the test's own list: with an app-open step in
  // front, the first tap still becomes position 1.
  for (std::size_t i = 0; i < steps.size(); ++i) bodies.push_back(makeAuthoredStepEntry(i, *steps[i]));
  return inference::ExistingTestDTO{.id = base::uppercased(test.id().string()),
                                    .name = test.name(),
                                    .stepSummaries = summaries(steps),
                                    .fullStepBodies = std::move(bodies)};
}

std::vector<inference::ExistingTestDTO> buildExistingTestInventory(const std::vector<model::TestPtr>& tests,
                                                                   const std::optional<base::Uuid>& leaveOut) {
  std::vector<inference::ExistingTestDTO> inventory;
  // Null entries and tests that yield no record are skipped, so an index into the result need not
  // match one into the input.
  for (const auto& test : tests)
    if (test)
      if (auto entry = makeExistingTestEntry(*test, leaveOut)) inventory.push_back(std::move(*entry));
  return inventory;
}

std::vector<inference::ExistingUDIDTO> buildAvailableUserDefinedList(const std::vector<model::UserDefinedTemplate>& templates,
                                                                     const std::optional<AuthoringProject>& project) {
  std::vector<inference::ExistingUDIDTO> offered;
  for (const auto& source : templates) {
    if (project) {
      // A template tied to a project by id belongs to that project whatever its name says.
      if (source.sourceProjectId) {
        // The id alone decides here: a template with this project's id is offered even under
        // another name, and one with a foreign id is refused even when the names match.
        if (*source.sourceProjectId != project->id) continue;
      } else if (source.sourceProjectName && *source.sourceProjectName != project->name) {
        continue;
      }
    }
    // Open and close steps count here, so a template that does nothing but launch the app is still
    // offered.
    auto steps = countedSteps(source.toolboxItems, true);
    if (steps.empty()) continue;
    offered.push_back({.name = source.name, .parameterNames = source.extractedParameters, .stepSummaries = summaries(steps)});
  }
  return offered;
}

inference::CompletedGoalDTO authoringOutcomeStatus(const ExplorationGoalOutcome& outcome, const ExplorationGoal& goal,
                                                   const model::Test* test) {
  inference::CompletedGoalDTO status{.goalName = goal.name, .goalStatement = goal.statement};
  if (test) {
    for (const auto& step : countedSteps(test->toolboxItems(), false)) {
      auto text = promptText(*step);
      const auto& type = step->interaction()->interactionType();
      // Unlike stepSummary, the separator is dropped when there is no text: a tap without prompt
      // and title reads "Tap", not "Tap: ".
      status.authoredStepBodies.push_back(text.empty() ? type : type + ": " + text);
    }
  }
  if (const auto* complete = std::get_if<GoalComplete>(&outcome)) {
    status.outcome = "complete";
    status.completionPercent = complete->completionPercent;
  } else if (const auto* partial = std::get_if<GoalPartial>(&outcome)) {
    status.outcome = "partial";
    status.completionPercent = partial->completionPercent;
    status.outcomeReason = partial->reason;
  } else if (const auto* exhausted = std::get_if<GoalBudgetExhausted>(&outcome)) {
    // An exhausted budget carries no percentage, so the record keeps its default; the same holds
    // for the failure below.
    status.outcome = "budget-exhausted";
    status.outcomeReason = exhausted->reason;
  } else {
    // This branch relies on the variant having just these four alternatives: with a fifth,
    // std::get would throw std::bad_variant_access here.
    const auto& failure = std::get<AuthoringActionableFailure>(outcome);
    status.outcome = "actionable-failure";
    status.outcomeReason = failure.failureCase() == AuthoringActionableFailure::Case::noActiveProject
                               ? "no-active-project"
                               : "missing-app-identifier";
  }
  return status;
}

}  // namespace quarnel::exploration
