// How the engine's callers react to a failure: repeat the AI request (a transient network
// failure), keep self-healing away (an infrastructure failure), or hand the failed step to
// self-healing at all. Functions of their arguments only; the error predicates hold no state
// and may run on any thread.
#pragma once

#include <exception>
#include <string>

#include "app/injection/automation_error.hpp"

namespace quarnel::model {
class ToolboxItem;
class Test;
}  // namespace quarnel::model

namespace quarnel::automation {

using injection::AutomationError;

// The AI service was briefly unavailable (HTTP 429 or 5xx), or the request timed out, could
// not connect, lost its connection or found no network. Every other error is not worth
// repeating.
bool isTransientNetworkError(const std::exception& error);

// Why an AI request could not be answered, in a sentence a person can act on: nobody is signed
// in, the service could not be reached, or it refused the request (with its status).
std::string aiUnavailableReason(const std::exception& error);

// How an AI request that failed for good ended, in parts a step's reason is made of: what
// happened ("the service refused the request (HTTP 503)"), whether the request reached the
// service at all (not when nobody is signed in or the service could not be reached), and what
// a person can do about it ("Try again in a few minutes.").
struct AIFailure {
  std::string what;
  bool reached = false;
  std::string advice;
};
AIFailure describeAIFailure(const std::exception& error);

// Infrastructure failures of the engine (the target, injection, an evaluation that could not
// be had, a memory checkpoint, cancellation, a nested test, an aborted run). A step that was
// not validated or cannot run here, and any error of another kind, may still be healed.
bool isNonHealableFailure(const std::exception& error);

// Only taps, scrolls, drags, visual assertions, waits, nested tests and user-defined steps
// are healed, then as the test's healing mode says (per step: the step's own switch).
bool isHealingEnabled(const model::ToolboxItem& step, const model::Test& test);

}  // namespace quarnel::automation
