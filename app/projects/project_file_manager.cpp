#include "app/projects/project_file_manager.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include <system_error>

#include <nlohmann/json.hpp>

#include "app/environment/environment.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/model/versioned_document.hpp"
#include "base/files.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;

fs::path currentProjectsRoot() { return environment::userDataRoot() / "Projects"; }

ProjectFileManager::ProjectFileManager(std::function<fs::path()> projectsRoot, SavedFilePublisher publish)
    : projectsRoot_(std::move(projectsRoot)), publish_(std::move(publish)) {}

void ProjectFileManager::createDirectory(const fs::path& folder) const {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw base::FileError("Could not create the folder " + folder.string() + ": " + error.message());
  if (!fs::is_directory(folder, error)) throw base::FileError("A file is in the way of the folder " + folder.string() + ".");
}

void ProjectFileManager::removeItem(const fs::path& item) const {
  std::error_code error;
  if (fs::symlink_status(item, error).type() == fs::file_type::not_found)
    throw base::FileError("Nothing to remove at " + item.string() + ".");
  // A project from a repository or an archive may carry a link where one of its folders should
  // be: below the projects folder the way to what goes never crosses one (a link inside what
  // goes is removed as a link, never followed). The root is compared as given and as resolved,
  // since callers may hand either form.
  fs::path root = projectsRoot();
  auto inside = [](const fs::path& folder, const fs::path& path) {
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
  };
  if (!inside(root, item)) {
    std::error_code ignored;
    if (auto resolved = fs::weakly_canonical(root, ignored); !ignored && inside(resolved, item)) root = resolved;
  }
  if (!inside(root, item)) {
    // Not the projects' own (a caller's temporary folder): removed as before, links not followed.
    fs::remove_all(item, error);
    if (error) throw base::FileError("Could not remove " + item.string() + ": " + error.message());
    return;
  }
  if (item.parent_path() != root && !base::staysInside(root, item.parent_path()))
    throw base::FileError("Could not remove " + item.string() +
                          ": the way to it leads through a symbolic link out of the projects folder; nothing was deleted.");
  if (!base::removeInside(root, item)) throw base::FileError("Could not remove " + item.string() + ".");
}

namespace {

// ".<folder>.replacing-<pid>-<random>": the new folder being written (or, after the swap, the
// old one on its way out). ".<folder>.replaced-…": the whole old folder stepped aside where
// no atomic exchange exists. Hidden, so no loader takes either for a test, and naming the
// process whose save it is, so a sweep leaves a live one alone.
constexpr std::string_view kReplacementMark = ".replacing-";
constexpr std::string_view kSteppedAsideMark = ".replaced-";

fs::path replacementFolderFor(const fs::path& folder, std::string_view mark = kReplacementMark) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, "%d-%016llx", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(generator()));
  return folder.parent_path() / ("." + folder.filename().string() + std::string(mark) + suffix);
}

// Swaps two entries in one step; false when this file system cannot.
bool exchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

std::string reason() { return std::strerror(errno); }

}  // namespace

void ProjectFileManager::replaceFolder(const fs::path& folder,
                                       const std::vector<std::pair<std::string, std::string>>& files,
                                       const std::function<bool(std::string_view)>& dropped) const {
  createDirectory(folder.parent_path());
  const fs::path staging = replacementFolderFor(folder);
  if (::mkdir(staging.c_str(), 0755) != 0)
    throw base::FileError("Could not save " + folder.string() + ": " + reason());
  auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  };
  std::set<std::string> written;
  std::vector<std::string> foldersToMove;
  struct stat old {};
  const bool replacing = ::lstat(folder.c_str(), &old) == 0;
  try {
    if (replacing && !S_ISDIR(old.st_mode))
      throw base::FileError("A file is in the way of the folder " + folder.string() + ".");
    for (const auto& [name, bytes] : files) {
      base::writeFileAtomically(staging / name, bytes);
      written.insert(name);
      // Like every project file, each has its lock file beside it.
      int lock = ::open((staging / (name + ".lock")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (lock >= 0) ::close(lock);
    }
    if (replacing) {
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (written.contains(name) || (dropped && dropped(name))) continue;
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) != 0) continue;
        struct stat already {};
        if (::lstat((staging / name).c_str(), &already) == 0) continue;  // a lock file made above
        if (S_ISDIR(entry.st_mode)) {
          foldersToMove.push_back(name);
        } else if (::linkat(AT_FDCWD, it->path().c_str(), AT_FDCWD, (staging / name).c_str(), 0) != 0) {
          // A second name for the same file keeps it in both folders until the swap; where
          // the file system has no hard links, a copy does.
          std::error_code copyError;
          fs::copy(it->path(), staging / name, fs::copy_options::copy_symlinks, copyError);
          if (copyError) throw base::FileError("Could not keep " + it->path().string() + ": " + copyError.message());
        }
      }
      if (error) throw base::FileError("Could not list " + folder.string() + ": " + error.message());
    }
    if (!replacing) {
      if (::rename(staging.c_str(), folder.c_str()) != 0)
        throw base::FileError("Could not save " + folder.string() + ": " + reason());
    } else if (!exchange(staging, folder)) {
      // Without an atomic exchange the old folder steps aside first; a kill between the two
      // renames leaves it under the hidden name, where the sweep finds it.
      const fs::path aside = replacementFolderFor(folder, kSteppedAsideMark);
      if (::rename(folder.c_str(), aside.c_str()) != 0)
        throw base::FileError("Could not save " + folder.string() + ": " + reason());
      if (::rename(staging.c_str(), folder.c_str()) != 0) {
        const std::string why = reason();
        (void)::rename(aside.c_str(), folder.c_str());
        throw base::FileError("Could not save " + folder.string() + ": " + why);
      }
      (void)::rename(aside.c_str(), staging.c_str());
    }
  } catch (...) {
    discard();
    throw;
  }
  // The staging name now holds the old folder: its sub-folders move over, the rest goes.
  for (const auto& name : foldersToMove) (void)::rename((staging / name).c_str(), (folder / name).c_str());
  discard();
  if (publish_) {
    for (const auto& name : written) publish_(folder / name, projectsRoot_());
  }
}

int ProjectFileManager::sweepInterruptedReplacements(const fs::path& projectFolder) {
  int swept = 0;
  std::error_code error;
  for (fs::directory_iterator it(projectFolder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    if (!name.starts_with('.')) continue;
    auto mark = name.find(kReplacementMark);
    auto markSize = kReplacementMark.size();
    const bool steppedAside = mark == std::string::npos && (mark = name.find(kSteppedAsideMark)) != std::string::npos;
    if (mark == std::string::npos) continue;
    if (steppedAside) markSize = kSteppedAsideMark.size();
    const int pid = std::atoi(name.c_str() + mark + markSize);
    if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)) continue;  // that save may still be going on
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode)) continue;
    if (steppedAside) {
      // The whole old folder, stepped aside by a save killed before the new one was in place.
      const fs::path original = projectFolder / name.substr(1, mark - 1);
      if (::rename(it->path().c_str(), original.c_str()) == 0) {
        ++swept;
        continue;
      }
    }
    const fs::path target = projectFolder / name.substr(1, mark - 1);
    std::error_code listError;
    for (fs::directory_iterator inner(it->path(), listError), innerEnd; !listError && inner != innerEnd;
         inner.increment(listError)) {
      struct stat child {};
      if (::lstat(inner->path().c_str(), &child) != 0 || !S_ISDIR(child.st_mode)) continue;
      const fs::path home = target / inner->path().filename();
      std::error_code existsError;
      if (fs::is_directory(target, existsError) && !fs::exists(fs::symlink_status(home, existsError)))
        (void)::rename(inner->path().c_str(), home.c_str());
    }
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
    if (!removeError) ++swept;
  }
  return swept;
}

void ProjectFileManager::save(const nlohmann::json& document, const fs::path& file) const {
  saveData(model::documentBytes(document), file);
}

void ProjectFileManager::saveData(std::string_view bytes, const fs::path& file) const {
  instances::FileLock lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file),
                                                                      instances::LockedFileStorage::kLockTimeout);
  instances::LockedFileStorage::writeAtomically(bytes, file);
  lock.unlock();  // before the save is announced, so a peer that reacts to it finds the lock free
  if (publish_) publish_(file, projectsRoot_());
}

}  // namespace quarnel::projects
