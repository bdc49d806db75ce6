// The state this machine keeps per project for cloud sync: one small JSON file per project in
// the user root's "CloudSync" folder, written under the project's ".lock" file beside it.
// Nothing here reports a failure: a state that cannot be read is the default state, and an
// update that cannot be made is dropped, as the sync flows expect.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/sync/cloud_sync_records.hpp"
#include "base/json_text.hpp"

namespace quarnel::sync {

// The layout of every sync state file (and of the other stores that share it): pretty, keys
// sorted, "/" written as "\/".
inline constexpr base::JsonStyle kSortedPrettyJsonStyle{.pretty = true, .escapeSlashes = true};

// The name a project's state file bears: letters, marks and digits of any script kept, every
// other character percent-encoded (upper-case hex), then ".json".
std::string stateFileName(const std::string& projectName);

class CloudSyncStorage {
 public:
  // `userRoot` is read on every use (the signed-in user may change); none: the environment's.
  explicit CloudSyncStorage(std::function<std::filesystem::path()> userRoot = {});

  std::filesystem::path stateFileURL(const std::string& projectName) const;
  LocalSyncState loadState(const std::string& projectName) const;
  void updateState(const std::string& projectName, const std::function<void(LocalSyncState&)>& change) const;
  void removeState(const std::string& projectName) const;

 private:
  std::filesystem::path stateFolder() const;
  std::function<std::filesystem::path()> userRoot_;
};

}  // namespace quarnel::sync
