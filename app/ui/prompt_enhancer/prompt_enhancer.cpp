/*
 * Turns a step and its test into a plain request record, then drives that request through a small
 * state machine. The free functions take what they need from the model up front, so the worker
 * reads the copied input and not the live test. The view model moves from Idle to Loading and then
 * to Ready or Failed; the call blocks on the worker executor, while the outcome is stored on the
 * main one. A cancellation flag shared with the queued closures decides whether that outcome is
 * kept. An accepted suggestion goes back through a weak reference to the step.
 */
#include "app/ui/prompt_enhancer/prompt_enhancer.hpp"

#include "app/inference/inference_client.hpp"
#include "app/model/action_interactions.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::ui::prompt_enhancer {

namespace {

// A step that has not run and one still running both read as "pending", as does a value outside
// the enumerators, which reaches the final return.
std::string_view statusText(model::RunningStatus status) {
  switch (status) {
    case model::RunningStatus::notRunning:
    case model::RunningStatus::running: return "pending";
    case model::RunningStatus::success: return "succeeded";
    case model::RunningStatus::warning: return "warning";
    case model::RunningStatus::failed: return "failed";
  }
  return "pending";
}

}  // namespace

std::vector<inference::SurroundingStepDTO> collectSurroundingSteps(const base::Uuid& stepId, const model::Test& test) {
  const auto& steps = test.toolboxItems();
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i]->id() == stepId) {
      at = i;
      break;
    }
  }
  // Without the step's index there is no before or after, so an unknown id gives an empty list.
  if (!at) return {};
  std::vector<inference::SurroundingStepDTO> surrounding;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& interaction = steps[i]->interaction();
    // Skipped entries still advance i. With a tap, a healing annotation, the target and an assert,
    // the result is position 1 as "previous" and position 4 as "upcoming".
    if (i == *at || !interaction || interaction->kind() == model::InteractionKind::healingAnnotation) continue;
    surrounding.push_back({
        .position = static_cast<std::int64_t>(i + 1),
        .relation = i < *at ? "previous" : "upcoming",
        .interactionType = interaction->interactionType(),
        .title = "",
        .prompt = interaction->prompt(),
        .status = std::string(statusText(steps[i]->runningStatus())),
    });
  }
  return surrounding;
}

EnhancePopoverInput makePopoverInput(const model::ToolboxItem& item, inference::InferencePlatform platform,
                                     std::vector<inference::SurroundingStepDTO> surroundingSteps) {
  const auto& interaction = item.interaction();
  EnhancePopoverInput input{.platform = platform, .surroundingSteps = std::move(surroundingSteps)};
  // A step without an interaction keeps its platform and surrounding steps but has an empty type
  // and prompt.
  if (!interaction) return input;
  input.interactionType = interaction->interactionType();
  input.currentPrompt = interaction->prompt();
  // The kind check is what makes the static_cast valid; keep the two together.
  if (interaction->kind() == model::InteractionKind::builtIn)
    input.builtInCommand = std::string(core::rawValue(static_cast<const model::BuiltInInteraction&>(*interaction).command()));
  return input;
}

bool showsEnhanceButton(const model::ToolboxItem& item, bool hasSurroundingStepsProvider) {
  const auto& interaction = item.interaction();
  if (!item.isPartOfTest() || !hasSurroundingStepsProvider || !interaction) return false;
  return interaction->kind() == model::InteractionKind::tap || interaction->kind() == model::InteractionKind::visualAssert;
}

inference::EnhanceInteractionResponse InteractionEnhanceService::enhance(const EnhancePopoverInput& input) {
  std::optional<std::vector<inference::SurroundingStepDTO>> surrounding;
  if (!input.surroundingSteps.empty()) surrounding = input.surroundingSteps;
  return client_.enhanceInteraction(input.interactionType, input.builtInCommand, input.currentPrompt, input.platform,
                                     surrounding);
}

// --- View model ------------------------------------------------------------------------------------

std::shared_ptr<InteractionEnhanceViewModel> InteractionEnhanceViewModel::create(
    const model::ToolboxItemPtr& target, EnhancePopoverInput input, std::shared_ptr<InteractionEnhanceServicing> service,
    ApplyCallback onApply, base::Executor& main, base::Executor& worker) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because requestSuggestion calls shared_from_this.
  return std::shared_ptr<InteractionEnhanceViewModel>(
      new InteractionEnhanceViewModel(target, std::move(input), std::move(service), std::move(onApply), main, worker));
}

InteractionEnhanceViewModel::InteractionEnhanceViewModel(const model::ToolboxItemPtr& target, EnhancePopoverInput input,
                                                         std::shared_ptr<InteractionEnhanceServicing> service,
                                                         ApplyCallback onApply, base::Executor& main,
                                                         base::Executor& worker)
    : originalPrompt_(input.currentPrompt), target_(target), input_(std::move(input)), service_(std::move(service)),
      onApply_(std::move(onApply)), main_(main), worker_(worker) {}

InteractionEnhanceViewModel::~InteractionEnhanceViewModel() {
  if (task_) task_->cancelled = true;
}

void InteractionEnhanceViewModel::requestSuggestion() {
  // Nothing sets the state back to Idle, so a failed or cancelled request cannot be repeated on
  // the same view model.
  if (!std::holds_alternative<Idle>(state())) return;
  state_.set(Loading{});
  auto task = std::make_shared<Task>();
  task_ = task;
  // The request holds the view model until its answer is handled, so a popover closed while
  // it loads still receives (and drops) the answer.
  worker_.post([self = shared_from_this(), task] {
    State outcome;
    try {
      // input_ is not modified after construction, so the worker can read it without a lock.
      outcome = Ready{self->service_->enhance(self->input_)};
    } catch (...) {
      // Every kind of failure reads the same to the person: try again.
      outcome = Failed{std::string(kFailureText)};
    }
    auto& main = self->main_;
    main.post([self = std::move(self), task, outcome = std::move(outcome)]() mutable {
      // The flag is tested on the main executor right before the state changes, so a cancel made
      // there while the answer was queued still counts. The state then stays Loading.
      if (task->cancelled) return;
      self->state_.set(std::move(outcome));
    });
  });
}

void InteractionEnhanceViewModel::cancel() {
  if (task_) task_->cancelled = true;
  // The queued closures hold their own reference to the task, so they can still read the flag
  // after this reset.
  task_.reset();
}

void InteractionEnhanceViewModel::applySuggestion() {
  const auto* ready = std::get_if<Ready>(&state());
  if (!ready) return;
  auto step = target_.lock();
  // The view model does not keep the step alive; it may have been deleted or have lost its
  // interaction since the popover opened.
  if (!step || !step->interaction()) return;
  auto interaction = step->interaction();
  interaction->setPrompt(ready->response.improvedPrompt);
  if (onApply_) onApply_(interaction);
}

bool InteractionEnhanceViewModel::applyEnabled() const {
  const auto* ready = std::get_if<Ready>(&state());
  // Compares with the prompt captured at opening, not the step's present one. The match is exact,
  // so a suggestion differing by one space enables the button.
  return ready && ready->response.improvedPrompt != originalPrompt_;
}

std::optional<std::string> InteractionEnhanceViewModel::reasoningShown() const {
  const auto* ready = std::get_if<Ready>(&state());
  // Empty reasoning counts as absent, so the caller has one case to test for.
  if (!ready || !ready->response.reasoning || ready->response.reasoning->empty()) return std::nullopt;
  return ready->response.reasoning;
}

}  // namespace quarnel::ui::prompt_enhancer
