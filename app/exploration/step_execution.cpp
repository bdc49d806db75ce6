// One step of the exploration run with its branch steps, through test execution's runner.
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/round_support.hpp"
#include "app/injection/automation_error.hpp"

namespace quarnel::exploration {
namespace {

using injection::AutomationError;

// The failures that stop a whole run: a branch that meets one must not hide it behind the
// parent's result, or an unavailable evaluation or a cancellation could read as "passed".
bool isRunStopping(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AutomationError& failure) {
    return failure.traits().haltsRun;
  } catch (...) {
  }
  return false;
}

}  // namespace

std::exception_ptr ExplorationRoundRunner::executeStep(const model::ToolboxItemPtr& step, std::int64_t index,
                                                       const base::CancellationToken& token) {
  auto runOne = [&](model::ToolboxItem& item) -> std::exception_ptr {
    if (!stepExecutor || !hostTest.lock()) return std::make_exception_ptr(AutomationError::cancelled());
    try {
      return stepExecutor(item, index);
    } catch (...) {
      return std::current_exception();
    }
  };
  if (!step) return std::make_exception_ptr(AutomationError::cancelled());
  const std::exception_ptr result = runOne(*step);
  const auto wanted = result ? model::PreviousStepCondition::previousFailed : model::PreviousStepCondition::previousSucceeded;
  model::ToolboxItems branch;
  for (const auto& child : step->children())
    if (child && child->previousStepCondition() == wanted) branch.push_back(child);
  if (branch.empty()) return result;
  for (const auto& child : branch) {
    auto state = sessionState.lock();
    if (token.isCancelled() || (state && state->stopRequested()))
      return std::make_exception_ptr(AutomationError::cancelled());
    if (auto failure = runOne(*child)) return isRunStopping(failure) ? failure : result;
  }
  return nullptr;
}

}  // namespace quarnel::exploration
