/*
 * Turns statvfs results into a byte count for a volume, with kUnknownFreeSpace standing for a
 * failed probe or a product too large for the signed result.
 */
#include "app/capture/free_disk_space.hpp"

#include <sys/statvfs.h>

#include <cstdlib>

namespace quarnel::capture {

std::int64_t freeDiskBytes() {
  const char* home = std::getenv("HOME");
  struct statvfs volume {};
  if (::statvfs(home && *home ? home : "/", &volume) != 0) return kUnknownFreeSpace;
  const unsigned long long bytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
  // Compared while still unsigned, as a larger value would turn negative in the cast.
  if (bytes > static_cast<unsigned long long>(kUnknownFreeSpace)) return kUnknownFreeSpace;
  return static_cast<std::int64_t>(bytes);
}

std::int64_t freeDiskBytes(const std::filesystem::path& path) {
  std::filesystem::path probe = path;
  struct statvfs volume {};
  // Climbs until a folder answers; at the root nothing relative is left and the search ends.
  while (::statvfs(probe.c_str(), &volume) != 0) {
    if (!probe.has_relative_path()) return kUnknownFreeSpace;
    probe = probe.parent_path();
  }
  const unsigned long long bytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
  if (bytes > static_cast<unsigned long long>(kUnknownFreeSpace)) return kUnknownFreeSpace;
  return static_cast<std::int64_t>(bytes);
}

}  // namespace quarnel::capture
