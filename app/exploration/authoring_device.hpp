// Which device an authoring session connects before its first goal explores, and what the
// session's activity line says when there is none. Rules only: the caller gathers the lists
// from the device tools and connects what is chosen.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/simulator_discovery_service.hpp"
#include "app/projects/project_settings.hpp"

namespace quarnel::exploration {

inline constexpr std::string_view kNoSimulatorToConnect =
    "Could not resolve a simulator to connect — boot one and try again.";
inline constexpr std::string_view kConnectingSimulator = "Connecting Quarnel to the simulator…";
inline constexpr std::string_view kBoundSimulatorNotListed = "Could not locate the bound simulator.";
inline constexpr std::string_view kNoEmulatorToConnect =
    "Could not resolve an emulator to connect — create or start an AVD and try again.";
inline constexpr std::string_view kConnectingEmulator = "Connecting Quarnel to the emulator…";

// Android: the project's own AVD (trimmed) when it names one, else a running AVD (the first
// by name, so the choice is the same each time), else the first AVD the SDK lists. Nothing
// when all three are empty. The project's AVD is taken even when the SDK does not list it:
// connecting it then says why it cannot start, where the preview shows connections.
std::optional<std::string> chooseAuthoringAVD(const projects::ProjectSettings& settings,
                                              const std::set<std::string>& runningAVDs,
                                              const std::vector<std::string>& availableAVDs);

// iOS: the simulator the configuration is bound to, as the refreshed list has it; nothing when
// the list does not hold it (it was deleted, or the list could not be read).
std::optional<platform::SimulatorDevice> locateBoundSimulator(const std::string& boundUDID,
                                                              const std::vector<platform::SimulatorDevice>& simulators);

}  // namespace quarnel::exploration
