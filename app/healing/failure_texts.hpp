// The one-line text of a step's failure for people and for the healing planner, and the picture
// of the failure that the planner is shown when a round has no screenshot of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/injection/automation_error.hpp"

namespace quarnel::vision {
struct Image;
}
namespace quarnel::automation {
class EngineContext;
}

namespace quarnel::healing {

// A fixed explanation per case of the engine's error.
std::string healingDescription(const injection::AutomationError& error);
// The engine's errors by their explanation; any other error by its trimmed description, unless
// that is blank or only the generic "AutomationError error" text, then by its type's name.
std::string failureDescription(const std::exception& error);

// A frame the capture session saved for a step.
struct CapturedFrameRef {
  std::int64_t stepIndex = 0;
  bool onFailure = false;
  std::string imageFileName;
};

struct FailureContext {
  std::shared_ptr<const vision::Image> failureImage;
  std::optional<std::filesystem::path> failureSnapshotURL;
  std::optional<std::filesystem::path> visionDebugSnapshotURL;  // always none
};

// The last failure frame of the index (read from the session folder), else the engine's newest
// frame unless its stream is stalled. Never fails.
FailureContext buildFailureContext(std::int64_t failedIndex, automation::EngineContext* engine,
                                   const std::optional<std::filesystem::path>& sessionDirectory,
                                   const std::vector<CapturedFrameRef>& frames);

}  // namespace quarnel::healing
