// Checks on the files the instance registries keep in their shared folders, defined once for
// every registry that scans or locks them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quarnel::instances::internal {

// A folder; an entry whose kind cannot be read counts as a file.
inline bool isDirectory(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  bool directory = entry.is_directory(error);
  return !error && directory;
}

// True when `descriptor` still names the file at `path`. A sweeper may unlink a free lock file
// between our open and our flock; a lock on the unlinked file would exclude nobody.
inline bool descriptorIsAtPath(int descriptor, const std::filesystem::path& path) {
  struct stat opened {}, named {};
  if (::fstat(descriptor, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace quarnel::instances::internal
