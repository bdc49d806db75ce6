/*
 * Asks simctl for its devices as JSON, within a time limit, and flattens the answer into one list
 * in which a device carries its runtime's identifier. Trouble with the command or the outer shape
 * of the document fails the whole listing. Trouble inside it costs just the entry or field
 * concerned and leaves a description in the list beside the devices that could be read.
 */
#include "app/platform/simctl_client.hpp"

#include <nlohmann/json.hpp>

#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"

namespace quarnel::platform {
namespace {

using nlohmann::json;

// Keeps the first defect noted; later ones are dropped, so a badly broken listing yields one
// sentence of each sort and not hundreds.
void noteOnce(std::optional<std::string>& defect, std::string text) {
  if (!defect) defect = std::move(text);
}

// The index counts from 0, so "device 1" is the second entry of its runtime.
std::string entryName(const std::string& runtime, std::size_t index) {
  return "device " + std::to_string(index) + " of \"" + runtime + "\"";
}

// A key that is absent or null reads as absent; one of the wrong type too, noted as a defect.
template <class T>
std::optional<T> optionalKey(const json& object, const char* key, bool (json::*isKind)() const noexcept,
                             const std::string& where, std::optional<std::string>& defect) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  // Checked before get<T>, which would throw on a mismatch. For example, "isAvailable": "yes" is
  // noted and read as absent, and the device stays in the list.
  if (!((*found).*isKind)()) {
    noteOnce(defect, "The \"" + std::string(key) + "\" of " + where + " has the wrong type.");
    return std::nullopt;
  }
  return found->get<T>();
}

// Returns nothing when the entry must be left out. Only the udid and name are required; the other
// keys may be missing. An entry that is no object counts as a structure defect, one without its
// required texts as a device defect.
std::optional<SimctlDevice> readDevice(const std::string& runtime, std::size_t index, const json& object,
                                       SimctlDeviceList& list) {
  auto where = entryName(runtime, index);
  if (!object.is_object()) {
    noteOnce(list.structureDefect, "The " + where + " is not an object.");
    return std::nullopt;
  }
  auto udid = object.find("udid");
  auto name = object.find("name");
  if (udid == object.end() || !udid->is_string() || name == object.end() || !name->is_string()) {
    noteOnce(list.deviceDefect, "The " + where + " has no text \"udid\" and \"name\".");
    return std::nullopt;
  }
  SimctlDevice device;
  device.runtimeIdentifier = runtime;
  device.udid = udid->get<std::string>();
  device.name = name->get<std::string>();
  device.state = optionalKey<std::string>(object, "state", &json::is_string, where, list.deviceDefect);
  device.isAvailable = optionalKey<bool>(object, "isAvailable", &json::is_boolean, where, list.deviceDefect);
  device.deviceTypeIdentifier =
      optionalKey<std::string>(object, "deviceTypeIdentifier", &json::is_string, where, list.deviceDefect);
  return device;
}

}  // namespace

base::Expected<SimctlDeviceList, SimctlListingFailure> SimctlClient::listDevices() const {
  // Without the Xcode tools (any machine but a Mac) there are no simulators to list.
  if (!xcrunAvailable()) return SimctlDeviceList{};
  auto result = runner_.runCommandWithin(xcrunPath(), {"simctl", "list", "devices", "--json"}, ProcessRunner::kDeviceQueryLimit);
  // A run stopped at its limit lands here too, as its exit code is the signal number and its error
  // text says it was stopped. A launch failure arrives as -1.
  if (result.exitCode != 0)
    return base::Unexpected(SimctlListingFailure{SimctlListingFailure::Kind::commandFailed, result.exitCode, result.stderrText});
  auto list = parseDeviceList(result.stdoutText);
  // The code is 0 because the command itself succeeded. Output that is not valid UTF-8 comes as
  // empty text, which the parser rejects, so it is also reported as unreadable.
  if (!list) return base::Unexpected(SimctlListingFailure{SimctlListingFailure::Kind::unreadable, 0, list.error()});
  return std::move(*list);
}

// Fails for text that is not JSON or lacks an object under "devices". An empty object there is a
// valid listing of no devices.
base::Expected<SimctlDeviceList, std::string> SimctlClient::parseDeviceList(const std::string& text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& error) {
    return base::Unexpected(std::string(error.what()));
  }
  if (!document.is_object()) return base::Unexpected(std::string("The listing is not an object."));
  auto runtimes = document.find("devices");
  if (runtimes == document.end()) return base::Unexpected(std::string("The listing has no \"devices\" key."));
  if (!runtimes->is_object()) return base::Unexpected(std::string("The \"devices\" value is not an object."));

  SimctlDeviceList list;
  // nlohmann::json keeps object keys sorted, so runtimes are visited in key order, not in the
  // order of the text. Devices within a runtime keep their order.
  for (const auto& [runtime, entries] : runtimes->items()) {
    if (!entries.is_array()) {
      noteOnce(list.structureDefect, "The device list of \"" + runtime + "\" is not a list.");
      // A malformed runtime loses its own devices while the remaining runtimes are still read.
      continue;
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
      if (auto device = readDevice(runtime, index, entries[index], list)) list.devices.push_back(std::move(*device));
    }
  }
  return list;
}

}  // namespace quarnel::platform
