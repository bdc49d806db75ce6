/*
 * Keeps a current path and the sorted names of its visible subfolders in step: entering, going up
 * and creating each change the path, then list again. Names are matched against that listing
 * before they are entered, so a stale list decides until the next reload.
 */
#include "app/shell/folder_browser.hpp"

#include <algorithm>
#include <system_error>

#include "base/text.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

FolderBrowser::FolderBrowser(fs::path start) : current_(fs::absolute(start).lexically_normal()) {
  std::error_code error;
  while (!fs::is_directory(current_, error) && current_.has_relative_path()) current_ = current_.parent_path();
  reload();
}

void FolderBrowser::reload() {
  folders_.clear();
  std::error_code error;
  for (fs::directory_iterator it(current_, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
       it.increment(error)) {
    auto name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // Separate from the loop's error, so an entry whose kind cannot be read is skipped without
    // ending the listing.
    std::error_code kind;
    if (it->is_directory(kind)) folders_.push_back(std::move(name));
  }
  std::sort(folders_.begin(), folders_.end(), [](const std::string& a, const std::string& b) {
    auto fa = base::lowercasedAscii(a), fb = base::lowercasedAscii(b);
    // Names equal but for case fall back to byte order, which keeps the result independent of the
    // order the disk gives.
    return fa != fb ? fa < fb : a < b;
  });
}

bool FolderBrowser::open(const std::string& name) {
  if (std::find(folders_.begin(), folders_.end(), name) == folders_.end()) return false;
  current_ /= name;
  reload();
  return true;
}

bool FolderBrowser::up() {
  if (!canGoUp()) return false;
  current_ = current_.parent_path();
  reload();
  return true;
}

std::optional<std::string> FolderBrowser::createFolder(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return "\"" + name + "\" is not a folder name.";
  }
  auto target = current_ / name;
  std::error_code error;
  // Looks at a link itself, so a dangling one also counts as taken.
  if (fs::exists(fs::symlink_status(target, error))) return "\"" + name + "\" already exists here.";
  // False without an error means a folder of that name appeared after the check above.
  if (!fs::create_directory(target, error) || error) {
    return "Could not make \"" + name + "\": " + (error ? error.message() : std::string("it already exists")) + ".";
  }
  current_ = target;
  reload();
  return std::nullopt;
}

}  // namespace quarnel::shell
