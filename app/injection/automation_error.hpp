// The one error type of the automation engine and the step executors built on it: injected
// commands and target checks (raised here), and the engine's verdicts (raised above). Lives in
// the lowest module that raises it.
#pragma once

#include <string>

#include "base/error.hpp"

namespace quarnel::injection {

class AutomationError : public Error {
 public:
  // In declaration order.
  enum class Kind {
    targetNotReady,
    injectorMismatch,
    injectionFailed,
    evaluationUnavailable,
    unsupportedInteraction,
    validationFailed,
    memoryCheckpointFailed,
    cancelled,
    nestedTestFailed,
    runAborted,
  };

  // What a kind means to everyone who classifies a failure: the step loop, the step executor,
  // the tap road, self-healing and exploration read these and nothing else, so a new kind is
  // added with its row below and nowhere more.
  struct KindTraits {
    // The device, its injector or the AI service failed: nothing is known about the app.
    bool infrastructure;
    // The whole run stops: no later step runs and no branch takes it as a condition's answer.
    bool haltsRun;
    // Self-healing may try to repair a step that failed with it.
    bool healable;
    // Thrown from inside self-healing it stops healing and replaces the step's own failure.
    bool passesThroughHealing;
    // A run that ended on it may pass when tried again unchanged.
    bool retriable;
  };
  static constexpr KindTraits traitsOf(Kind kind);
  KindTraits traits() const { return traitsOf(kind_); }

  static AutomationError targetNotReady(const std::string& reason) {
    return AutomationError(Kind::targetNotReady, reason, "", "Target not ready: " + reason);
  }
  static AutomationError injectorMismatch(const std::string& expected, const std::string& actual) {
    return AutomationError(Kind::injectorMismatch, expected, actual,
                           "Injector mismatch: expected " + expected + ", installed " + actual);
  }
  // `label` names the command ("tap(540,1200)"), `detail` says why.
  static AutomationError injectionFailed(const std::string& label, const std::string& detail) {
    return AutomationError(Kind::injectionFailed, label, detail, "Injection failed: " + label + " \u2014 " + detail);
  }
  // No verdict could be had for infrastructure reasons; `reason` is a full sentence.
  static AutomationError evaluationUnavailable(const std::string& reason) {
    return AutomationError(Kind::evaluationUnavailable, reason, "", reason);
  }
  static AutomationError unsupportedInteraction() {
    return AutomationError(Kind::unsupportedInteraction, "", "", "Unsupported interaction");
  }
  static AutomationError validationFailed() { return AutomationError(Kind::validationFailed, "", "", "Validation failed"); }
  static AutomationError memoryCheckpointFailed() {
    return AutomationError(Kind::memoryCheckpointFailed, "", "", "Memory checkpoint failed");
  }
  static AutomationError cancelled() { return AutomationError(Kind::cancelled, "", "", "Cancelled"); }
  static AutomationError nestedTestFailed() { return AutomationError(Kind::nestedTestFailed, "", "", "Nested test failed"); }
  static AutomationError runAborted() { return AutomationError(Kind::runAborted, "", "", "Run aborted"); }

  Kind kind() const { return kind_; }
  // targetNotReady, evaluationUnavailable: the reason; injectionFailed: the label;
  // injectorMismatch: the expected identity; empty for the cases without a payload.
  const std::string& first() const { return first_; }
  // injectionFailed: the detail; injectorMismatch: the actual identity.
  const std::string& second() const { return second_; }

  // A fixed explanation of the case, with its payload: the one line people read when the error
  // ends a step after self-healing and that the healing planner is given.
  std::string healingDescription() const;

  // Same case and the same payload texts.
  bool operator==(const AutomationError& other) const {
    return kind_ == other.kind_ && first_ == other.first_ && second_ == other.second_;
  }

 private:
  AutomationError(Kind kind, std::string first, std::string second, const std::string& description)
      : Error(description), kind_(kind), first_(std::move(first)), second_(std::move(second)) {}
  Kind kind_;
  std::string first_, second_;
};

// The table of traits. The switch names every kind, so a kind added without its row is a
// compiler warning (and the build is kept warning-free).
constexpr AutomationError::KindTraits AutomationError::traitsOf(Kind kind) {
  switch (kind) {
    //                                  infrastructure haltsRun healable passesThroughHealing retriable
    case Kind::targetNotReady:         return {true,  true,  false, true,  true};
    case Kind::injectorMismatch:       return {true,  true,  false, true,  true};
    case Kind::injectionFailed:        return {true,  true,  false, true,  true};
    case Kind::evaluationUnavailable:  return {true,  true,  false, true,  true};
    case Kind::unsupportedInteraction: return {false, false, true,  false, false};
    case Kind::validationFailed:       return {false, false, true,  false, false};
    case Kind::memoryCheckpointFailed: return {false, false, false, false, false};
    case Kind::cancelled:              return {false, true,  false, false, false};
    case Kind::nestedTestFailed:       return {false, true,  false, false, false};
    case Kind::runAborted:             return {false, true,  false, true,  false};
  }
  return {};
}

inline std::string AutomationError::healingDescription() const {
  switch (kind_) {
    case Kind::targetNotReady:
      return "Target not ready \u2014 " + first_;
    case Kind::injectorMismatch:
      return "Injector mismatch \u2014 expected " + first_ + ", got " + second_ + ".";
    case Kind::injectionFailed:
      return "Injection failed (" + first_ + ") \u2014 " + second_;
    case Kind::evaluationUnavailable:
      return "Evaluation unavailable \u2014 " + first_ +
             " The verdict could not be obtained (infrastructure), which is not evidence the condition was false.";
    case Kind::unsupportedInteraction:
      return "Unsupported interaction \u2014 this step type cannot be executed in the healing runner.";
    case Kind::validationFailed:
      return "Validation failed \u2014 the step\u2019s success condition was not met (for example a visual assert returned "
             "false, a tap target was not found, or a scroll/until condition was not satisfied).";
    case Kind::memoryCheckpointFailed:
      return "Memory checkpoint failed \u2014 the recorded position or vision memory for this step did not match.";
    case Kind::cancelled:
      return "Cancelled \u2014 execution was stopped before the step could finish.";
    case Kind::nestedTestFailed:
      return "Nested test failed \u2014 a Run Test or User Defined sub-flow reported failure.";
    case Kind::runAborted:
      return "Run aborted \u2014 a prior tap was rejected by background validation, so the run was halted.";
  }
  return what();
}

}  // namespace quarnel::injection
