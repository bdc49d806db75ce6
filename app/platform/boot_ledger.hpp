// Markers of the simulators and emulators this application booted, kept as empty files in
// "BootLedger" of the base data root, so a later start can shut down what an earlier process
// left running without touching devices the user started. Every failure is silent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/held_claims.hpp"

namespace quarnel::platform {

class EmulatorLifecycleManager;
class ProcessRunner;

struct BootLedger {
  static std::string folder();

  // Creates the folder as needed and an empty marker file, replacing one of the same name.
  static void record(const std::string& markerName);
  // The ids of the markers that begin with `prefix`, prefix removed, in listing order.
  static std::vector<std::string> entries(const std::string& prefix);
  static void remove(const std::string& markerName);

  struct Partition {
    std::vector<std::string> toShutDown;
    std::vector<std::string> stale;
  };
  // Sorts recorded ids: not running is stale; claimed or the id to keep is left alone; the
  // rest is to be shut down.
  static Partition partitionMarkers(const std::vector<std::string>& recorded, const std::vector<std::string>& running,
                                    const std::vector<std::string>& claimed, const std::optional<std::string>& keep);

  // The start-up pass: shuts down the marked simulators, then the marked emulators, that are
  // running and held by no live claim (and, for simulators, are not `keepSimulatorUDID`).
  static void shutdownOrphans(const ProcessRunner& runner, const std::optional<std::string>& keepSimulatorUDID,
                              ClaimsRegistry& claims, EmulatorLifecycleManager& emulators);
};

}  // namespace quarnel::platform
