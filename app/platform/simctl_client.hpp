// simctl's device listing (`xcrun simctl list devices --json`), run through the process runner
// and read in one place into one record per listed simulator. Each reader of the listing
// decides how much of a malformed document it tolerates: the discovery service refuses any
// defect, the build pipeline one whose lists are not lists, the orphan shutdown none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace quarnel::platform {

class ProcessRunner;

// One device object of the listing, as simctl gives it; optional keys absent or null are absent.
struct SimctlDevice {
  std::string runtimeIdentifier;  // the key it is listed under: "com.apple.CoreSimulator.SimRuntime.iOS-18-2"
  std::string udid;
  std::string name;
  std::optional<std::string> state;  // "Booted", "Shutdown", ... unchanged
  std::optional<bool> isAvailable;
  std::optional<std::string> deviceTypeIdentifier;

  bool operator==(const SimctlDevice&) const = default;
};

// The readable devices of a listing, in the document's order, and how the document strays from
// the shape simctl writes, if it does.
struct SimctlDeviceList {
  std::vector<SimctlDevice> devices;
  // A runtime whose value is not a list, or a list entry that is not an object (left out).
  std::optional<std::string> structureDefect;
  // A device without a text "udid" or "name" (left out), or an optional key holding a value of
  // the wrong type (read as absent).
  std::optional<std::string> deviceDefect;

  // The structure defect, else the device defect.
  std::optional<std::string> firstDefect() const { return structureDefect ? structureDefect : deviceDefect; }
};

struct SimctlListingFailure {
  enum class Kind {
    commandFailed,  // simctl ended with a status other than 0
    unreadable,     // not JSON, or no "devices" object
  };
  Kind kind = Kind::commandFailed;
  std::int32_t exitCode = 0;
  std::string detail;  // the tool's standard error, or why the document cannot be read
};

class SimctlClient {
 public:
  explicit SimctlClient(const ProcessRunner& runner) : runner_(runner) {}

  // Runs `xcrun simctl list devices --json` and reads what it printed; where there is no xcrun
  // to run (see xcrunAvailable), an empty listing at once.
  base::Expected<SimctlDeviceList, SimctlListingFailure> listDevices() const;

  // Reads a listing; the error says why it is not JSON or holds no "devices" object.
  static base::Expected<SimctlDeviceList, std::string> parseDeviceList(const std::string& json);

 private:
  const ProcessRunner& runner_;
};

}  // namespace quarnel::platform
