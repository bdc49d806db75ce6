/*
 * Keeps one JSON record per project on disk, at a path worked out afresh for each call from the
 * user root and the encoded project name. Loading takes no lock and turns a missing, unreadable or
 * malformed file into the default state. Updating is a read, change and write under the project's
 * lock, so the caller passes a function that edits the current state instead of a finished state.
 */
#include "app/sync/cloud_sync_storage.hpp"

#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include "app/environment/environment.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "base/files.hpp"
#include "base/utf8.hpp"
#include "base/percent_encoding.hpp"

namespace quarnel::sync {
namespace fs = std::filesystem;

// In valid UTF-8 names "/", "." and "%" are escaped too, so a name stays one path component and
// cannot pass for another name's escaped form: "My App/2" becomes "My%20App%2F2.json".
std::string stateFileName(const std::string& projectName) {
  if (!base::isValidUtf8(projectName)) return projectName + ".json";  // cannot be encoded: as it is
  std::string encoded;
  for (std::size_t at = 0; at < projectName.size();) {
    auto scalar = base::decodeUtf8(projectName, at);
    auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar.scalar));
    bool keep = (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    // One decision covers all bytes of a scalar, so a sequence is never split: "é" keeps both its
    // bytes, while an emoji of four bytes becomes four escapes.
    for (std::size_t i = 0; i < scalar.length; ++i) {
      auto byte = static_cast<unsigned char>(projectName[at + i]);
      if (keep) {
        encoded.push_back(static_cast<char>(byte));
      } else {
        base::appendPercentEscape(encoded, byte);
      }
    }
    at += scalar.length;
  }
  return encoded + ".json";
}

CloudSyncStorage::CloudSyncStorage(std::function<fs::path()> userRoot)
    : userRoot_(userRoot ? std::move(userRoot) : std::function<fs::path()>([] { return environment::userDataRoot(); })) {}

fs::path CloudSyncStorage::stateFolder() const { return userRoot_() / "CloudSync"; }

fs::path CloudSyncStorage::stateFileURL(const std::string& projectName) const {
  return stateFolder() / stateFileName(projectName);
}

LocalSyncState CloudSyncStorage::loadState(const std::string& projectName) const {
  auto bytes = base::readFile(stateFileURL(projectName));
  if (!bytes) return LocalSyncState::defaults(projectName);
  auto json = base::tryParseJson(*bytes);
  if (!json) return LocalSyncState::defaults(projectName);
  try {
    return localSyncStateFromJson(*json);
  } catch (const std::exception&) {
    return LocalSyncState::defaults(projectName);
  }
}

void CloudSyncStorage::updateState(const std::string& projectName,
                                   const std::function<void(LocalSyncState&)>& change) const {
  std::error_code error;
  fs::create_directories(stateFolder(), error);
  if (error) return;
  const fs::path file = stateFileURL(projectName);
  try {
    // Taken before the read and held past the write; otherwise two updates could start from the
    // same old state and the later write would undo the earlier change.
    auto lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file), 5.0);
    LocalSyncState state = LocalSyncState::defaults(projectName);
    // Only a missing file starts from the defaults. One that exists but cannot be read or parsed
    // ends the update before any write, so its content is not replaced by defaults.
    if (fs::exists(file)) {
      auto bytes = base::readFile(file);
      if (!bytes) return;
      auto json = base::tryParseJson(*bytes);
      if (!json) return;
      state = localSyncStateFromJson(*json);  // an unreadable state is left for a person to mend
    }
    // Runs with the lock held; if it throws a standard exception, nothing is written and the file
    // keeps its former content.
    change(state);
    instances::LockedFileStorage::writeAtomically(base::writeJson(toJson(state), kSortedPrettyJsonStyle), file);
  } catch (const std::exception&) {
    // Dropped on purpose: sync state is advisory, and the next success writes it again.
  }
}

void CloudSyncStorage::removeState(const std::string& projectName) const {
  std::error_code ignored;
  fs::remove(stateFileURL(projectName), ignored);
}

}  // namespace quarnel::sync
