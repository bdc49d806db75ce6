// The automation engine's error for injected commands and target checks. It lives here until
// the engine's own folder exists; its cases and payloads are the engine's.
#pragma once

#include <string>

#include "base/error.hpp"

namespace quarnel::injection {

class AutomationError : public Error {
 public:
  enum class Kind { injectionFailed, targetNotReady, injectorMismatch };

  // `label` names the command ("tap(540,1200)"), `detail` says why.
  static AutomationError injectionFailed(const std::string& label, const std::string& detail) {
    return AutomationError(Kind::injectionFailed, label, detail, "Injection failed: " + label + " \u2014 " + detail);
  }
  static AutomationError targetNotReady(const std::string& reason) {
    return AutomationError(Kind::targetNotReady, reason, "", "Target not ready: " + reason);
  }
  static AutomationError injectorMismatch(const std::string& expected, const std::string& actual) {
    return AutomationError(Kind::injectorMismatch, expected, actual,
                           "Injector mismatch: expected " + expected + ", installed " + actual);
  }

  Kind kind() const { return kind_; }
  // injectionFailed: the label; targetNotReady: the reason; injectorMismatch: the expected identity.
  const std::string& first() const { return first_; }
  // injectionFailed: the detail; injectorMismatch: the actual identity.
  const std::string& second() const { return second_; }

 private:
  AutomationError(Kind kind, std::string first, std::string second, const std::string& description)
      : Error(description), kind_(kind), first_(std::move(first)), second_(std::move(second)) {}
  Kind kind_;
  std::string first_, second_;
};

}  // namespace quarnel::injection
