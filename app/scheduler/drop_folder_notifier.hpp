// Tells the drop-folder watcher at once when a file lands in a watched folder, so a dropped
// trigger need not wait for the minute poll. Linux inotify read through an Asio descriptor on a
// thread of its own; where inotify is missing or a folder cannot be watched, `watch` says so
// and the polls carry on alone.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace quarnel::scheduler {

class DropFolderNotifier {
 public:
  // Called on the notifier's thread with the watched folder a file was finished or moved into;
  // with every watched folder when the kernel dropped events.
  using Landed = std::function<void(const std::filesystem::path& folder)>;

  explicit DropFolderNotifier(Landed landed);
  ~DropFolderNotifier();
  DropFolderNotifier(const DropFolderNotifier&) = delete;
  DropFolderNotifier& operator=(const DropFolderNotifier&) = delete;

  // Watches exactly `folders` from now on; true when every one of them is watched. Cheap when
  // nothing changed, so callers may call it at every poll to pick up a folder made again.
  bool watch(const std::vector<std::filesystem::path>& folders);

  // The folders watched at the moment.
  std::vector<std::filesystem::path> watched() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::scheduler
