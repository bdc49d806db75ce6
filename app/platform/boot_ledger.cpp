#include "app/platform/boot_ledger.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::platform {
namespace fs = std::filesystem;

std::string BootLedger::folder() { return (core::AgentPaths::applicationSupport() / "BootLedger").string(); }

void BootLedger::record(const std::string& markerName) {
  if (!base::ensureDirectory(folder())) return;
  std::ofstream marker(fs::path(folder()) / markerName, std::ios::binary | std::ios::trunc);
}

std::vector<std::string> BootLedger::entries(const std::string& prefix) {
  std::vector<std::string> ids;
  std::error_code error;
  for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error)) {
    auto name = it->path().filename().string();
    if (name.starts_with(prefix)) ids.push_back(name.substr(prefix.size()));
  }
  return ids;
}

void BootLedger::remove(const std::string& markerName) {
  std::error_code error;
  fs::remove(fs::path(folder()) / markerName, error);
}

BootLedger::Partition BootLedger::partitionMarkers(const std::vector<std::string>& recorded,
                                                   const std::vector<std::string>& running,
                                                   const std::vector<std::string>& claimed,
                                                   const std::optional<std::string>& keep) {
  auto contains = [](const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  Partition partition;
  for (const auto& id : recorded) {
    if (!contains(running, id)) {
      partition.stale.push_back(id);
    } else if (contains(claimed, id) || (keep && *keep == id)) {
      continue;
    } else {
      partition.toShutDown.push_back(id);
    }
  }
  return partition;
}

}  // namespace quarnel::platform
