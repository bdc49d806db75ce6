/*
 * Turns a failure into the text and the picture that explain it. The text comes from the error
 * object alone; the picture comes from the saved frames first and from the engine only when those
 * give no image. A frame that can't be read or decoded just leaves the image unset.
 */
#include "app/healing/failure_texts.hpp"

#include <typeinfo>

#include "app/automation/engine_context.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace quarnel::healing {

using injection::AutomationError;

std::string healingDescription(const AutomationError& error) { return error.healingDescription(); }

std::string failureDescription(const std::exception& error) {
  if (const auto* engineError = dynamic_cast<const AutomationError*>(&error)) return healingDescription(*engineError);
  auto text = std::string(base::trimmed(error.what()));
  if (!text.empty() && text.find("AutomationError error") == std::string::npos) return text;
  // The reference is to a polymorphic type, so this names the thrown class, in the
  // implementation's own spelling.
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
    // Only the newest match counts: if its image didn't load, older failure frames are not tried.
    break;
  }
  if (!context.failureImage && engine && !engine->captureStreamStallAge()) context.failureImage = engine->latestScreenshot();
  return context;
}

}  // namespace quarnel::healing
