/*
 * Takes a file's signature from a single stat call, so its fields describe the same file; a failed
 * call or a non-regular file gives the default signature, so absent files compare equal.
 */
#include "base/decoded_file_cache.hpp"

#include <sys/stat.h>

namespace quarnel::base {

FileSignature FileSignature::of(const std::filesystem::path& file) {
  struct ::stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return {true, static_cast<std::uintmax_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
          static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino)};
}

}  // namespace quarnel::base
