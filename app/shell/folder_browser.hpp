// The folder panel's own browsing, for platforms whose toolkit offers no folder panel to the
// window: the folder shown, its subfolders, going in and up, and making a new folder. Hidden
// folders are left out and names sort as people read them, without regard to case. Main
// executor only; every failure is an answer, never an exception.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::shell {

class FolderBrowser {
 public:
  // Starts at `start`, or at the nearest folder above it that exists.
  explicit FolderBrowser(std::filesystem::path start);

  const std::filesystem::path& current() const { return current_; }
  const std::vector<std::string>& folders() const { return folders_; }
  bool canGoUp() const { return current_.has_relative_path(); }

  // Enters a listed subfolder; false for a name that is not listed.
  bool open(const std::string& name);
  bool up();
  // Lists the folder again (another program may have changed it).
  void reload();
  // Makes `name` in the current folder and enters it; what went wrong, if anything.
  std::optional<std::string> createFolder(const std::string& name);

 private:
  std::filesystem::path current_;
  std::vector<std::string> folders_;
};

}  // namespace quarnel::shell
