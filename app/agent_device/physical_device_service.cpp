#include "app/agent_device/physical_device_service.hpp"

#include <algorithm>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/agent_device/internal/agent_log.hpp"
#include "app/platform/process_runner.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace quarnel::agent_device {
namespace {

using nlohmann::json;

std::string textOr(const json& object, const char* key, std::string fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

const json& objectAt(const json& object, const char* key) {
  static const json empty = json::object();
  auto it = object.find(key);
  return it != object.end() && it->is_object() ? *it : empty;
}

platform::ShellCommandResult runXcrun(const platform::ProcessRunner& runner, std::vector<std::string> arguments) {
  return runner.runCommandAsync("xcrun", std::move(arguments)).get();
}

}  // namespace

std::vector<PhysicalDevice> parseDeviceList(const std::string& text) {
  auto parsed = base::tryParseJson(text);
  if (!parsed || !parsed->is_object()) return {};
  auto result = parsed->find("result");
  if (result == parsed->end() || !result->is_object()) return {};
  auto devices = result->find("devices");
  if (devices == result->end() || !devices->is_array()) return {};
  std::vector<PhysicalDevice> list;
  for (const auto& item : *devices) {
    if (!item.is_object()) return {};
    auto identifier = item.find("identifier");
    if (identifier == item.end() || !identifier->is_string()) continue;
    const json& device = objectAt(item, "deviceProperties");
    const json& hardware = objectAt(item, "hardwareProperties");
    const json& connection = objectAt(item, "connectionProperties");
    PhysicalDevice entry;
    entry.udid = identifier->get<std::string>();
    entry.name = textOr(device, "name", "Unknown Device");
    entry.modelName = textOr(hardware, "marketingName", "iPhone");
    entry.osVersion = textOr(device, "osVersionNumber", "?");
    entry.connectionType = textOr(connection, "transportType", "unknown");
    entry.isPaired = textOr(item, "visibilityClass", "") == "default";
    auto hostnames = connection.find("potentialHostnames");
    // A list of texts only: one that mixes in other kinds counts as absent.
    if (hostnames != connection.end() && hostnames->is_array() &&
        std::all_of(hostnames->begin(), hostnames->end(), [](const json& name) { return name.is_string(); })) {
      for (const auto& name : *hostnames) entry.potentialHostnames.push_back(name.get<std::string>());
    }
    list.push_back(std::move(entry));
  }
  return list;
}

PhysicalDeviceService::PhysicalDeviceService(const platform::ProcessRunner& runner, platform::ClaimsRegistry& claims,
                                             base::Clock& clock, base::Executor& main)
    : runner_(runner),
      claims_(claims),
      clock_(clock),
      snapshots_(main, [this](Snapshot&& snapshot, const std::function<bool()>& current) {
        show(std::move(snapshot), current);
      }) {}

PhysicalDeviceService::~PhysicalDeviceService() { token_.cancel(); }

void PhysicalDeviceService::publish() {
  snapshots_.publish(mutex_, [this] { return Snapshot{devices_, scanning_ > 0, pairing_ > 0, error_, holders_}; });
}

void PhysicalDeviceService::show(Snapshot snapshot, const std::function<bool()>& current) {
  // A subscriber may change the state again: the newer snapshot it shows ends this one.
  // The order of a single-threaded listing: scanning first, the list and holders, then done.
  if (snapshot.scanning) isScanning.set(true);
  if (current() && snapshot.pairing) pairingInProgress.set(true);
  if (current()) lastError.set(std::move(snapshot.error));
  if (current()) discoveredDevices.set(std::move(snapshot.devices));
  if (current()) deviceHolders.set(std::move(snapshot.holders));
  if (current() && !snapshot.pairing) pairingInProgress.set(false);
  if (current() && !snapshot.scanning) isScanning.set(false);
}

void PhysicalDeviceService::setError(std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  publish();
}

std::vector<PhysicalDevice> PhysicalDeviceService::deviceList() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

std::optional<std::string> PhysicalDeviceService::currentError() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void PhysicalDeviceService::refreshDevices() {
  {
    std::lock_guard lock(mutex_);
    ++scanning_;
    error_.reset();
  }
  publish();
  std::filesystem::path output =
      base::userTemporaryDirectory() / ("quarnel_devicectl_" + base::Uuid::random().string() + ".json");
  auto result = runXcrun(runner_, {"devicectl", "list", "devices", "--json-output", output.string()});
  if (result.exitCode != 0) {
    setError("Device discovery failed");
  } else {
    std::string text = base::readFile(output).value_or("");
    if (!base::isValidUtf8(text)) text.clear();  // not a UTF-8 text: the output is read instead
    if (text.empty()) {
      auto brace = result.stdoutText.find('{');
      if (brace != std::string::npos) text = result.stdoutText.substr(brace);
    }
    if (text.empty()) {
      setError("Device discovery produced no output");
    } else {
      {
        std::lock_guard lock(mutex_);
        devices_ = parseDeviceList(text);
      }
      refreshClaimHolders();
    }
  }
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  {
    std::lock_guard lock(mutex_);
    --scanning_;
  }
  publish();
}

bool PhysicalDeviceService::tryClaim(const std::string& udid) {
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (heldClaims_.retain(udid)) return true;
    platform::ClaimPayload payload;
    for (const auto& device : devices_) {
      if (device.udid == udid) {
        payload = {{"deviceName", device.name}, {"modelName", device.modelName}, {"osVersion", device.osVersion}};
        break;
      }
    }
    if (auto claim = claims_.tryAcquire(platform::ClaimKind::device, udid, platform::kDeviceClaimLeaseSeconds, payload)) {
      heldClaims_.hold(udid, std::move(claim));
      taken = true;
    }
  }
  if (taken) {
    refreshClaimHolders();
    return true;
  }
  std::string holder = "another Quarnel window";
  for (const auto& info : claims_.holders(platform::ClaimKind::device)) {
    if (info.key == udid) {
      holder = info.ownerLabel;
      break;
    }
  }
  setError("Device is already in use by " + holder + ".");
  refreshClaimHolders();
  return false;
}

void PhysicalDeviceService::release(const std::string& udid) {
  {
    std::lock_guard lock(mutex_);
    if (!heldClaims_.release(udid)) return;
  }
  refreshClaimHolders();
}

bool PhysicalDeviceService::claim(const std::string& udid) {
  if (!tryClaim(udid)) return false;
  {
    std::lock_guard lock(mutex_);
    ++pairing_;
    error_.reset();
  }
  publish();
  auto result = runXcrun(runner_, {"devicectl", "manage", "pair", "--device", udid});
  const bool paired = result.exitCode == 0;
  if (!paired) {
    setError("Pairing failed \u2014 tap Trust on your iPhone and retry");
    release(udid);
  } else {
    refreshDevices();
  }
  {
    std::lock_guard lock(mutex_);
    --pairing_;
  }
  publish();
  return paired;
}

bool PhysicalDeviceService::installApp(const std::string& udid, const std::string& appPath) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (runXcrun(runner_, {"devicectl", "device", "install", "app", "--device", udid, appPath}).exitCode == 0) return true;
    internal::agentLog(base::LogLevel::warn, logTag, "App install attempt " + std::to_string(attempt) + " failed");
    if (attempt < 3) (void)clock_.sleepFor(std::chrono::seconds(2), token_);
  }
  return false;
}

void PhysicalDeviceService::refreshClaimHolders() {
  {
    // Read and stored under one hold, as the emulator's holders are.
    std::lock_guard lock(mutex_);
    holders_.clear();
    for (auto& info : claims_.holders(platform::ClaimKind::device)) holders_[info.key] = info;
  }
  publish();
}

std::int64_t PhysicalDeviceService::referenceCount(const std::string& udid) const {
  std::lock_guard lock(mutex_);
  return heldClaims_.count(udid);
}

}  // namespace quarnel::agent_device
