/*
 * Walks the lists it is handed and returns the first match by value, or nullopt; it keeps no
 * state.
 */
#include "app/exploration/authoring_device.hpp"

#include "base/text.hpp"

namespace quarnel::exploration {

std::optional<std::string> chooseAuthoringAVD(const projects::ProjectSettings& settings,
                                              const std::set<std::string>& runningAVDs,
                                              const std::vector<std::string>& availableAVDs) {
  if (settings.avdName) {
    auto own = base::trimmed(*settings.avdName);
    // A name of nothing but whitespace is empty once trimmed and falls through to the running
    // AVDs.
    if (!own.empty()) return std::string(own);
  }
  // The set is sorted, so its first element is the first by name.
  if (!runningAVDs.empty()) return *runningAVDs.begin();
  if (!availableAVDs.empty()) return availableAVDs.front();
  return std::nullopt;
}

std::optional<platform::SimulatorDevice> locateBoundSimulator(const std::string& boundUDID,
                                                              const std::vector<platform::SimulatorDevice>& simulators) {
  for (const auto& simulator : simulators)
    if (simulator.udid == boundUDID) return simulator;
  return std::nullopt;
}

}  // namespace quarnel::exploration
