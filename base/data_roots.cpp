/*
 * Picks the user's folders from the environment, with fallbacks. The data and state folders share
 * one path: an absolute XDG variable as it stands, else a folder below the home, which comes from
 * HOME or the password database. The variables are read anew on each call.
 */
#include "base/data_roots.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/error.hpp"

namespace quarnel::base {
namespace {

std::filesystem::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // XDG says a relative value is invalid and must be ignored.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::filesystem::path xdgOrHome(const char* variable, const char* homeRelative) {
  auto fromVariable = fromEnvironment(variable);
  if (!fromVariable.empty()) return fromVariable;
  return userHomeDirectory() / homeRelative;
}

}  // namespace

std::filesystem::path userHomeDirectory() {
  auto home = fromEnvironment("HOME");
  if (!home.empty()) return home;
  // The entry lies in static storage that a later lookup may overwrite, so its folder is copied
  // into the returned path.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  throw Error("No home folder is known for this user: set HOME or XDG_DATA_HOME.");
}

std::filesystem::path userApplicationSupportDirectory() { return xdgOrHome("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path userStateDirectory() { return xdgOrHome("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path userTemporaryDirectory() {
  // With an error code, a TMPDIR that names no folder is reported instead of thrown, which leads
  // to /tmp.
  std::error_code noFolder;
  auto folder = std::filesystem::temp_directory_path(noFolder);
  if (noFolder || folder.empty()) return "/tmp";
  return folder;
}

}  // namespace quarnel::base
