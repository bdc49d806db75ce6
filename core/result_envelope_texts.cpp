/*
 * Builds the envelope sentences that vary by joining fixed words with a count, a platform or an
 * error text, without keeping state.
 */
#include "core/result_envelope_texts.hpp"

namespace quarnel::core {

std::string queuedMessage(std::int64_t ahead) {
  // Exactly 1 is singular, so 0 gives "Queued behind 0 runs."
  return "Queued behind " + std::to_string(ahead) + " run" + (ahead == 1 ? "" : "s") + ".";
}

std::string runCompletedMessage(std::int64_t passed, std::int64_t total) {
  // The noun follows the total, not the passed count: 1 of 3 gives "1/3 tests passed."
  return std::to_string(passed) + "/" + std::to_string(total) + " test" + (total == 1 ? "" : "s") + " passed.";
}

std::string buildingAppMessage(AgentTargetPlatform platform) {
  return platform == AgentTargetPlatform::android ? "Building the Android app…" : "Building the iOS app…";
}

std::string importBuildFailedMessage(AgentTargetPlatform platform, std::string_view buildError) {
  std::string message = platform == AgentTargetPlatform::android ? "Android build failed: " : "iOS build failed: ";
  return message.append(buildError);
}

std::string importUndecodableMessage(std::string_view description) {
  return std::string("Quarnel could not decode the test file: ").append(description);
}

}  // namespace quarnel::core
