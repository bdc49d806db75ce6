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

}  // namespace quarnel::injection
