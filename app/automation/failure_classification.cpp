/*
 * Picks what follows a failure from the dynamic type of the error, because the parameter is only a
 * std::exception. Inference errors are split further by kind, URL errors by code and
 * AutomationError by its healable trait, and a type no cast matches falls through to a closing
 * default. The two text functions test most types in the same order and share unavailableAnswer,
 * so the whole sentence and the separate AIFailure parts word a status alike. isHealingEnabled
 * stands apart: it judges a step and its test, not an error.
 */
#include "app/automation/failure_classification.hpp"

#include "app/environment/http_transport.hpp"
#include "app/inference/inference_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::automation {

bool isTransientNetworkError(const std::exception& error) {
  // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so another type
  // simply moves on to the next test. An inference error is judged by its kind alone:
  // requestFailed("HTTP 400") is false whatever its text says.
  if (const auto* inference = dynamic_cast<const inference::InferenceError*>(&error)) {
    return inference->kind() == inference::InferenceError::Kind::serviceUnavailable;
  }
  // URL loading's own failures; another error type carrying similar words is not one of them.
  if (const auto* url = dynamic_cast<const environment::UrlError*>(&error)) {
    using environment::UrlErrorCode;
    // Codes not listed, such as cannotFindHost and cancelled, take the default and are not
    // repeated.
    switch (url->code()) {
      case UrlErrorCode::timedOut:
      case UrlErrorCode::cannotConnectToHost:
      case UrlErrorCode::networkConnectionLost:
      case UrlErrorCode::notConnectedToInternet: return true;
      default: return false;
    }
  }
  return false;
}

namespace {

// 429 and 503 are the service declining for now; any other 5xx is a failure on its side, and
// calling that a refusal reads as if the request itself were wrong.
std::string unavailableAnswer(long statusCode) {
  const std::string status = "(HTTP " + std::to_string(statusCode) + ")";
  // Ends without a full stop, because aiUnavailableReason adds its own and describeAIFailure
  // stores the bare phrase. 503 gives "the service refused the request (HTTP 503)", 500 gives "the
  // service failed with an error (HTTP 500)".
  if (statusCode == 429 || statusCode == 503) return "the service refused the request " + status;
  return "the service failed with an error " + status;
}

}  // namespace

std::string aiUnavailableReason(const std::exception& error) {
  const std::string head = "The AI service could not be asked: ";
  if (const auto* inference = dynamic_cast<const inference::InferenceError*>(&error)) {
    using Kind = inference::InferenceError::Kind;
    // Each listed kind returns, so the code below the switch sees an inference error only if its
    // kind is not listed here.
    switch (inference->kind()) {
      case Kind::notAuthenticated:
        return head + "nobody is signed in. Sign in to Quarnel, then run the test again.";
      case Kind::serviceUnavailable:
        return head + unavailableAnswer(inference->statusCode()) + ". Try again in a few minutes.";
      case Kind::requestFailed:
      case Kind::invalidResponse:
      case Kind::imageUploadFailed:
      case Kind::signingFailed:
        return head + "the service refused the request (" + std::string(error.what()) + "). Try again later.";
    }
  }
  if (dynamic_cast<const environment::UrlError*>(&error)) {
    return head + "the service could not be reached (" + std::string(error.what()) +
           "). Check the network connection, then run the test again.";
  }
  // A decoder's message is a sentence of its own, with its full stop.
  std::string said = error.what();
  // The empty test must come first, since back() on an empty string is undefined. "cut short"
  // gains a full stop and "cut short." keeps its one.
  if (said.empty() || (said.back() != '.' && said.back() != '!' && said.back() != '?')) said += '.';
  // The service was reached and answered: saying it could not be asked would send a person to
  // check the network or the sign-in, where nothing is wrong.
  if (dynamic_cast<const core::DecodingError*>(&error))
    return "The AI service answered in a form Quarnel could not read: " + said + " Try again later.";
  return head + said;
}

AIFailure describeAIFailure(const std::exception& error) {
  if (const auto* inference = dynamic_cast<const inference::InferenceError*>(&error)) {
    using Kind = inference::InferenceError::Kind;
    switch (inference->kind()) {
      case Kind::notAuthenticated:
        return {"nobody is signed in", false, "Sign in to Quarnel, then run the test again."};
      case Kind::serviceUnavailable:
        return {unavailableAnswer(inference->statusCode()), true, "Try again in a few minutes."};
      case Kind::requestFailed:
      case Kind::invalidResponse:
      case Kind::imageUploadFailed:
      case Kind::signingFailed:
        return {"the service refused the request (" + std::string(error.what()) + ")", true, "Try again later."};
    }
  }
  if (dynamic_cast<const environment::UrlError*>(&error)) {
    return {"the service could not be reached (" + std::string(error.what()) + ")", false,
            "Check the network connection, then run the test again."};
  }
  if (dynamic_cast<const core::DecodingError*>(&error)) {
    return {"the service answered in a form Quarnel could not read (" + std::string(error.what()) + ")", true,
            "Try again later."};
  }
  // A type not matched above counts as reached; only a missing sign-in and a URL error report
  // false.
  return {"the request failed (" + std::string(error.what()) + ")", true, "Try again later."};
}

bool isNonHealableFailure(const std::exception& error) {
  const auto* automation = dynamic_cast<const AutomationError*>(&error);
  // The null test guards the call to traits() and also makes every error of another type false, so
  // healing stays possible for it.
  return automation && !automation->traits().healable;
}

bool isHealingEnabled(const model::ToolboxItem& step, const model::Test& test) {
  // A step without an interaction gives null here, each cast below then gives null too, and the
  // step ends as not healable.
  const model::Interaction* interaction = step.interaction().get();
  const bool healable = dynamic_cast<const model::TapInteraction*>(interaction) ||
                        dynamic_cast<const model::ScrollInteraction*>(interaction) ||
                        dynamic_cast<const model::DragInteraction*>(interaction) ||
                        dynamic_cast<const model::VisualAssertInteraction*>(interaction) ||
                        dynamic_cast<const model::WaitToLoadInteraction*>(interaction) ||
                        dynamic_cast<const model::RunTestInteraction*>(interaction) ||
                        dynamic_cast<const model::UserDefinedInteraction*>(interaction);
  if (!healable) return false;
  // The step's own switch is read only under perStep; fullTest heals a step whose switch is off,
  // and off overrules one that is on.
  switch (test.selfHealingMode()) {
    case model::SelfHealingMode::off: return false;
    case model::SelfHealingMode::fullTest: return true;
    case model::SelfHealingMode::perStep: return step.selfHealingEnabled();
  }
  return false;
}

}  // namespace quarnel::automation
