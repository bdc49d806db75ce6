#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace quarnel::base {
namespace {

std::string systemReason() { return std::strerror(errno); }

std::string temporarySiblingName(const std::filesystem::path& path) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
  std::string name = ".";
  name += path.filename().string();
  name += '.';
  name += suffix;
  name += ".tmp";
  return name;
}

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& path) {
  // Plain read(2): a stream opens a folder without complaint and then reads it as empty,
  // which would pass a failed read off as an empty file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = path.parent_path() / temporarySiblingName(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw FileError("Could not write " + path.string() + ": " + systemReason());
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      std::string reason = systemReason();
      ::close(fd);
      ::unlink(temporary.c_str());
      throw FileError("Could not write " + path.string() + ": " + reason);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  bool flushed = ::fsync(fd) == 0;
  std::string reason = flushed ? std::string() : systemReason();
  if (::close(fd) != 0 && flushed) {
    flushed = false;
    reason = systemReason();
  }
  if (!flushed) {
    ::unlink(temporary.c_str());
    throw FileError("Could not write " + path.string() + ": " + reason);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string reason = systemReason();
    ::unlink(temporary.c_str());
    throw FileError("Could not write " + path.string() + ": " + reason);
  }
}

std::optional<std::chrono::system_clock::time_point> birthTime(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
    return std::nullopt;
  const auto sinceEpoch = std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

bool ensureDirectory(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return true;
  std::filesystem::create_directories(path, error);
  return !error;
}

}  // namespace quarnel::base
