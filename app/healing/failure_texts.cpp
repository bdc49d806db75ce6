#include "app/healing/failure_texts.hpp"

#include <typeinfo>

#include "app/automation/engine_context.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace quarnel::healing {

using injection::AutomationError;

std::string healingDescription(const AutomationError& error) {
  using Kind = AutomationError::Kind;
  switch (error.kind()) {
    case Kind::targetNotReady:
      return "Target not ready — " + error.first();
    case Kind::injectorMismatch:
      return "Injector mismatch — expected " + error.first() + ", got " + error.second() + ".";
    case Kind::injectionFailed:
      return "Injection failed (" + error.first() + ") — " + error.second();
    case Kind::evaluationUnavailable:
      return "Evaluation unavailable — " + error.first() +
             " The verdict could not be obtained (infrastructure), which is not evidence the condition was false.";
    case Kind::unsupportedInteraction:
      return "Unsupported interaction — this step type cannot be executed in the healing runner.";
    case Kind::validationFailed:
      return "Validation failed — the step\u2019s success condition was not met (for example a visual assert returned "
             "false, a tap target was not found, or a scroll/until condition was not satisfied).";
    case Kind::memoryCheckpointFailed:
      return "Memory checkpoint failed — the recorded position or vision memory for this step did not match.";
    case Kind::cancelled:
      return "Cancelled — execution was stopped before the step could finish.";
    case Kind::nestedTestFailed:
      return "Nested test failed — a Run Test or User Defined sub-flow reported failure.";
    case Kind::runAborted:
      return "Run aborted — a prior tap was rejected by background validation, so the run was halted.";
  }
  return error.what();
}

std::string failureDescription(const std::exception& error) {
  if (const auto* engineError = dynamic_cast<const AutomationError*>(&error)) return healingDescription(*engineError);
  auto text = std::string(base::trimmed(error.what()));
  if (!text.empty() && text.find("AutomationError error") == std::string::npos) return text;
  return typeid(error).name();
}

FailureContext buildFailureContext(std::int64_t failedIndex, automation::EngineContext* engine,
                                   const std::optional<std::filesystem::path>& sessionDirectory,
                                   const std::vector<CapturedFrameRef>& frames) {
  FailureContext context;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (it->stepIndex != failedIndex || !it->onFailure) continue;
    if (sessionDirectory) {
      context.failureSnapshotURL = *sessionDirectory / it->imageFileName;
      if (auto bytes = base::readFile(*context.failureSnapshotURL)) {
        if (auto image = vision::ImageUtils::imageFromData(*bytes))
          context.failureImage = std::make_shared<const vision::Image>(std::move(*image));
      }
    }
    break;
  }
  if (!context.failureImage && engine && !engine->captureStreamStallAge()) context.failureImage = engine->latestScreenshot();
  return context;
}

}  // namespace quarnel::healing
