/*
 * Checks the failure predicates, the two AI failure texts, AutomationError equality and the
 * healing switch, mostly through tables of cases. Errors are really thrown and caught as
 * std::exception, so the functions have to recover the concrete type themselves. The text tests
 * compare whole strings, which means a change of wording in the implementation has to be made here
 * as well. The healing test builds a new step and test for each row, so no setting carries over
 * from one row to the next.
 */
#include "app/automation/failure_classification.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/environment/http_transport.hpp"
#include "app/inference/inference_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/files.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::automation {
namespace {

using environment::UrlError;
using environment::UrlErrorCode;
using inference::InferenceError;

// Holds a function that throws instead of the error itself, because the rows carry unrelated error
// types and std::function gives them one common type.
struct Case {
  std::string name;
  std::function<void()> raise;
  bool transient;
  bool nonHealable;
};

// E is deduced as the concrete error type, and that is what the lambda stores and throws. Keeping
// the error as a std::exception would slice it, and the casts under test would then find nothing.
template <class E>
std::function<void()> raising(E error) {
  return [error] { throw error; };
}

// Another kind of error that happens to carry a URL-loading number: not URL loading.
class OtherDomainError : public Error {
 public:
  // Offers a code() just as UrlError does, yet is not a UrlError, so a row built on it shows that
  // the type decides and not the number.
  explicit OtherDomainError(int code) : Error("other domain"), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

TEST(FailureClassification, TellsTransientAndNonHealableFailuresApart) {
  // The two flags are the expected isTransientNetworkError and isNonHealableFailure, in that
  // order. No row has both set, and several have neither: a rejected request or a failed
  // validation is not repeated, but may still be healed.
  const std::vector<Case> cases{
      {"HTTP 429", raising(InferenceError::serviceUnavailable(429)), true, false},
      {"HTTP 503", raising(InferenceError::serviceUnavailable(503)), true, false},
      {"invalid response", raising(InferenceError::invalidResponse("No result in response")), false, false},
      {"request failed", raising(InferenceError::requestFailed("HTTP 400")), false, false},
      {"upload failed", raising(InferenceError::imageUploadFailed("put")), false, false},
      {"signing failed", raising(InferenceError::signingFailed("keys")), false, false},
      {"not signed in", raising(InferenceError::notAuthenticated()), false, false},
      {"timed out", raising(UrlError(UrlErrorCode::timedOut)), true, false},
      {"cannot connect", raising(UrlError(UrlErrorCode::cannotConnectToHost)), true, false},
      {"connection lost", raising(UrlError(UrlErrorCode::networkConnectionLost)), true, false},
      {"offline", raising(UrlError(UrlErrorCode::notConnectedToInternet)), true, false},
      {"cannot find host", raising(UrlError(UrlErrorCode::cannotFindHost)), false, false},
      {"cancelled request", raising(UrlError(UrlErrorCode::cancelled)), false, false},
      {"same number, other domain", raising(OtherDomainError(-1001)), false, false},
      {"file error", raising(base::FileError("disk full")), false, false},
      {"plain error", raising(std::runtime_error("decoding")), false, false},
      {"target not ready", raising(AutomationError::targetNotReady("booting")), false, true},
      {"injector mismatch", raising(AutomationError::injectorMismatch("adb", "none")), false, true},
      {"injection failed", raising(AutomationError::injectionFailed("tap", "exit 1")), false, true},
      {"evaluation unavailable", raising(AutomationError::evaluationUnavailable("No screen.")), false, true},
      {"unsupported interaction", raising(AutomationError::unsupportedInteraction()), false, false},
      {"validation failed", raising(AutomationError::validationFailed()), false, false},
      {"memory checkpoint", raising(AutomationError::memoryCheckpointFailed()), false, true},
      {"cancelled", raising(AutomationError::cancelled()), false, true},
      {"nested test failed", raising(AutomationError::nestedTestFailed()), false, true},
      {"run aborted", raising(AutomationError::runAborted()), false, true},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure reported below, which would otherwise show only the
    // shared line.
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      // FAIL returns from the test body, so a row that throws nothing also ends the loop and the
      // later rows are not checked.
      FAIL() << "nothing thrown";
    } catch (const std::exception& error) {
      // Both predicates run on every row, so an error meant for one is also checked against the
      // other. Catching by reference keeps the dynamic type they depend on.
      EXPECT_EQ(isTransientNetworkError(error), c.transient);
      EXPECT_EQ(isNonHealableFailure(error), c.nonHealable);
    }
  }
}

// Each reason ends with one full stop; an answer the client could not read says the service
// answered, not that it could not be asked.
TEST(FailureClassification, SaysWhyTheAIServiceCouldNotBeAskedInOneSentence) {
  // The inputs differ only in their final full stop and must give the same sentence, which covers
  // both adding a missing stop and not doubling one.
  const std::pair<const char*, const char*> cases[] = {
      {"the answer was cut short", "The AI service could not be asked: the answer was cut short."},
      {"the answer was cut short.", "The AI service could not be asked: the answer was cut short."},
  };
  for (const auto& [said, reason] : cases) EXPECT_EQ(aiUnavailableReason(std::runtime_error(said)), reason) << said;
  // The decoder's message already ends with a full stop, so the advice must follow after a single
  // space. This is also the one error type whose sentence does not start with "could not be
  // asked".
  EXPECT_EQ(aiUnavailableReason(core::DecodingError("description",
                                                    "The data couldn't be read because it is missing (\"description\").")),
            "The AI service answered in a form Quarnel could not read: The data couldn't be read because it is missing "
            "(\"description\"). Try again later.");
}

// A busy service (429, 503) declined the request; any other 5xx failed on its side. Both are
// worth a retry in a few minutes, and neither may be told as the other.
TEST(FailureClassification, TellsABusyServiceFromOneThatFailed) {
  // Takes both statuses worded as a refusal and two other 5xx codes, so each branch of the wording
  // is met twice.
  const std::pair<long, const char*> cases[] = {
      {503, "the service refused the request (HTTP 503)"},
      {429, "the service refused the request (HTTP 429)"},
      {500, "the service failed with an error (HTTP 500)"},
      {502, "the service failed with an error (HTTP 502)"},
  };
  for (const auto& [status, answer] : cases) {
    const auto error = inference::InferenceError::serviceUnavailable(status);
    const auto failure = describeAIFailure(error);
    EXPECT_EQ(failure.what, answer) << status;
    // Builds the full sentence from the same phrase expected in failure.what, so the two functions
    // cannot drift apart in how they word a status.
    EXPECT_EQ(aiUnavailableReason(error),
              std::string("The AI service could not be asked: ") + answer + ". Try again in a few minutes.")
        << status;
  }
}

// Two errors are equal only when both the case and its texts match. The pairs change one thing at
// a time: a text, the case with the same text, the order of the texts, and the case where there is
// no text at all.
TEST(AutomationErrorEquality, ComparesCaseAndPayloadTexts) {
  EXPECT_EQ(AutomationError::injectionFailed("tap", "exit 1"), AutomationError::injectionFailed("tap", "exit 1"));
  EXPECT_FALSE(AutomationError::injectionFailed("tap", "exit 1") == AutomationError::injectionFailed("scroll", "exit 1"));
  EXPECT_FALSE(AutomationError::targetNotReady("x") == AutomationError::evaluationUnavailable("x"));
  // The same two texts in swapped order must differ, so a comparison that ignored position would
  // fail here.
  EXPECT_FALSE(AutomationError::injectorMismatch("a", "b") == AutomationError::injectorMismatch("b", "a"));
  EXPECT_EQ(AutomationError::cancelled(), AutomationError::cancelled());
  EXPECT_FALSE(AutomationError::cancelled() == AutomationError::runAborted());
}

// Covers the three inputs isHealingEnabled reads: the interaction's type, the test's mode and the
// step's switch.
TEST(HealingEnabled, FollowsTheModeForHealableStepsOnly) {
  struct Case {
    const char* name;
    // A factory and not a finished interaction, so each row's step gets an object of its own.
    std::function<model::InteractionPtr()> make;
    model::SelfHealingMode mode;
    // Often set opposite to `want`, as in fullTest with the switch off or a mode of off with it
    // on, so a row fails if the switch is obeyed where it should not count.
    bool stepSwitch;
    bool want;
  };
  // Each lambda returns a pointer to its concrete class, which std::function converts to
  // InteractionPtr when the row calls it.
  auto tap = [] { return std::make_shared<model::TapInteraction>(); };
  auto input = [] { return std::make_shared<model::InputInteraction>(); };
  auto builtIn = [] { return std::make_shared<model::BuiltInInteraction>(); };
  using model::SelfHealingMode;
  for (const auto& c : std::vector<Case>{
           {"tap, per step, switch on", tap, SelfHealingMode::perStep, true, true},
           {"tap, per step, switch off", tap, SelfHealingMode::perStep, false, false},
           {"tap, full test, switch off", tap, SelfHealingMode::fullTest, false, true},
           {"tap, off, switch on", tap, SelfHealingMode::off, true, false},
           {"scroll, full test", [] { return std::make_shared<model::ScrollInteraction>(); }, SelfHealingMode::fullTest, false, true},
           {"visual assert, per step", [] { return std::make_shared<model::VisualAssertInteraction>(); }, SelfHealingMode::perStep, true, true},
           {"input, full test", input, SelfHealingMode::fullTest, true, false},
           {"built-in, per step", builtIn, SelfHealingMode::perStep, true, false},
           {"delay, full test", [] { return std::make_shared<model::DelayInteraction>(); }, SelfHealingMode::fullTest, true, false},
       }) {
    SCOPED_TRACE(c.name);
    // The switch belongs to the step and the mode to the test, so both objects are needed even
    // though only one step is judged.
    auto step = model::ToolboxItem::make("step", c.make());
    step->setSelfHealingEnabled(c.stepSwitch);
    auto test = model::Test::make(base::Uuid::random(), "test", {step}, 0);
    test->setSelfHealingMode(c.mode);
    EXPECT_EQ(isHealingEnabled(*step, *test), c.want);
  }
}

}  // namespace
}  // namespace quarnel::automation
