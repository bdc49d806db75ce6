#include "app/agent_bridge/request_archive.hpp"

#include <system_error>

#include "core/agent_paths.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;

fs::path processedRunRequestsDirectory() { return core::AgentPaths::agentRunRequestsDirectory() / "processed"; }

bool archiveFile(const fs::path& file, const fs::path& processedFolder) {
  std::error_code error;
  fs::create_directories(processedFolder, error);
  auto destination = processedFolder / file.filename();
  // An older archived file (or anything else) of the same name gives way; each step goes on
  // when the one before it failed, so a stale leftover never keeps a file in the folder.
  fs::remove_all(destination, error);
  fs::rename(file, destination, error);
  if (!error) return true;
  // Another file system under "processed": copy, then remove the original.
  std::error_code copyError;
  if (!fs::copy_file(file, destination, fs::copy_options::overwrite_existing, copyError)) return false;
  return fs::remove(file, copyError);
}

bool archiveRequestFile(const fs::path& file) { return archiveFile(file, processedRunRequestsDirectory()); }

}  // namespace quarnel::agent_bridge
