// The step-prompt enhancer: asks the inference service for a better wording of one tap or
// visual-assert step's prompt, with the other top-level steps of its test as context, and
// writes an accepted suggestion into the step. One popover opening makes one input, one view
// model and at most one request; the request runs on a worker and its answer comes back on
// the main executor.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/inference/inference_envelope.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::ui::prompt_enhancer {

inline constexpr std::string_view kFailureText = "Couldn't generate a suggestion. Try again in a moment.";
inline constexpr std::string_view kLoadingText = "Improving prompt\u2026";
inline constexpr std::string_view kButtonHelp = "Improve this step's prompt with Quarnel";

// What the popover was opened on, fixed when it opens.
struct EnhancePopoverInput {
  std::string interactionType;
  std::optional<std::string> builtInCommand;
  std::string currentPrompt;
  inference::InferencePlatform platform = inference::InferencePlatform::android;
  std::vector<inference::SurroundingStepDTO> surroundingSteps;
};

// Every other top-level step of the test, in order, but healing annotations; empty when the
// step is not a top-level step of the test. Positions count from 1 and keep their gaps.
std::vector<inference::SurroundingStepDTO> collectSurroundingSteps(const base::Uuid& stepId, const model::Test& test);

// The input of a popover opened on `item` now.
EnhancePopoverInput makePopoverInput(const model::ToolboxItem& item, inference::InferencePlatform platform,
                                     std::vector<inference::SurroundingStepDTO> surroundingSteps);

// Whether a step card shows the wand: a tap or visual-assert step of a test whose card has a
// provider of surrounding steps.
bool showsEnhanceButton(const model::ToolboxItem& item, bool hasSurroundingStepsProvider);

class InteractionEnhanceServicing {
 public:
  virtual ~InteractionEnhanceServicing() = default;
  // Blocking; throws on any failure. Called on a worker.
  virtual inference::EnhanceInteractionResponse enhance(const EnhancePopoverInput& input) = 0;
};

// Sends "enhanceInteraction" through the inference client; an empty list of surrounding
// steps goes as absent.
class InteractionEnhanceService final : public InteractionEnhanceServicing {
 public:
  // The client outlives every popover (the composition root owns it).
  explicit InteractionEnhanceService(inference::InferenceClient& client) : client_(client) {}
  inference::EnhanceInteractionResponse enhance(const EnhancePopoverInput& input) override;

 private:
  inference::InferenceClient& client_;
};

class InteractionEnhanceViewModel final : public std::enable_shared_from_this<InteractionEnhanceViewModel> {
 public:
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Ready {
    inference::EnhanceInteractionResponse response;
    bool operator==(const Ready& other) const {
      return response.improvedPrompt == other.response.improvedPrompt && response.reasoning == other.response.reasoning;
    }
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  using State = std::variant<Idle, Loading, Ready, Failed>;
  using ApplyCallback = std::function<void(const model::InteractionPtr&)>;

  // `main` is where state changes and callbacks run; `worker` runs the request.
  static std::shared_ptr<InteractionEnhanceViewModel> create(const model::ToolboxItemPtr& target,
                                                             EnhancePopoverInput input,
                                                             std::shared_ptr<InteractionEnhanceServicing> service,
                                                             ApplyCallback onApply, base::Executor& main,
                                                             base::Executor& worker);
  ~InteractionEnhanceViewModel();

  const State& state() const { return state_.value(); }
  base::Observable<State>& stateObservable() { return state_; }
  const std::string& originalPrompt() const { return originalPrompt_; }
  const EnhancePopoverInput& input() const { return input_; }

  // Starts the one request; a second call (or a call after the answer) does nothing.
  void requestSuggestion();
  // Writes the suggestion into the step's interaction prompt and tells onApply; nothing when
  // there is no suggestion or the step is gone.
  void applySuggestion();
  // "Cancel" and "Close": an answer still under way is dropped when it arrives.
  void cancel();

  // The popover's looks of the ready state.
  bool applyEnabled() const;
  std::optional<std::string> reasoningShown() const;

 private:
  struct Task {
    std::atomic<bool> cancelled{false};
  };
  InteractionEnhanceViewModel(const model::ToolboxItemPtr& target, EnhancePopoverInput input,
                              std::shared_ptr<InteractionEnhanceServicing> service, ApplyCallback onApply,
                              base::Executor& main, base::Executor& worker);

  base::Observable<State> state_{Idle{}};
  std::string originalPrompt_;
  std::weak_ptr<model::ToolboxItem> target_;
  EnhancePopoverInput input_;
  std::shared_ptr<InteractionEnhanceServicing> service_;
  ApplyCallback onApply_;
  base::Executor& main_;
  base::Executor& worker_;
  std::shared_ptr<Task> task_;
};

}  // namespace quarnel::ui::prompt_enhancer
