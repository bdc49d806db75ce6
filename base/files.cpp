/*
 * Reads, appends, replaces and removes files through POSIX calls and std::filesystem. Replacement
 * goes through a temporary beside the target: a random dot name is created exclusively, filled,
 * flushed if asked, and renamed over the target. A single write throws on failure, while a batch
 * collects one outcome per file and shares one flush. Reads and appends of files that others may
 * have planted open the name without following a link, then check the open descriptor. The checks
 * on paths compare them lexically first and then examine each component on disk.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/utf8.hpp"

namespace quarnel::base {
namespace {

// Reads errno, so it has to run before a clean-up call such as close or unlink can overwrite the
// value that explains the failure.
std::string systemReason() { return std::strerror(errno); }

// Builds the name in the target's own folder's terms, since rename replaces atomically only within
// one file system. The decoration takes 22 bytes, so the target's name may keep 233 of the 255
// allowed; a longer one is cut between characters.
std::string temporarySiblingName(const std::filesystem::path& path) {
  // One generator per thread, so concurrent writers need no lock. A name that exists already is
  // not reused: the callers open it with O_EXCL and report the failure.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
  // "." + name + "." + 16 digits + ".tmp": a target name that itself just fits must still get
  // a temporary name the file system takes, so the name part gives way.
  constexpr std::size_t kDecoration = 1 + 1 + 16 + 4;
  const std::string target = path.filename().string();
  std::string name = ".";
  name += cutAtCharacter(target, kMaxFileNameBytes - kDecoration);
  name += '.';
  name += suffix;
  name += ".tmp";
  return name;
}

}  // namespace

// Walks whole characters from the start and stops at the first that would pass the limit. With two
// three-byte characters and a limit of 5, kept reaches 3, then 3 + 3 exceeds 5 and the first
// character alone is returned. The result is a view into text and must not outlive its bytes.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t kept = 0;
  while (kept < text.size()) {
    auto decoded = decodeUtf8(text, kept);
    // A decoded length of 0 counts as one byte; without that, kept would not advance and the loop
    // would never end.
    std::size_t length = decoded.length == 0 ? 1 : decoded.length;
    if (kept + length > maxBytes) break;
    kept += length;
  }
  return text.substr(0, kept);
}

std::string_view describe(ForeignFileProblem problem) {
  switch (problem) {
    case ForeignFileProblem::missing: return "it is gone";
    case ForeignFileProblem::notRegular: return "it is not a regular file";
    case ForeignFileProblem::tooLarge: return "it is too large";
    case ForeignFileProblem::unreadable: return "it cannot be read";
  }
  // Reached only by a value outside the enumerators, which a cast could produce.
  return "it cannot be read";
}

ForeignFileRead readForeignFile(const std::filesystem::path& path, std::size_t maxBytes) {
  ForeignFileRead result;
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one forever.
  // O_NOFOLLOW: a link to a device or a huge file elsewhere is never opened.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // With O_NOFOLLOW, open reports a symbolic link in the last component as ELOOP, which is why
    // that error maps to notRegular.
    result.problem = errno == ENOENT ? ForeignFileProblem::missing
                     : errno == ELOOP ? ForeignFileProblem::notRegular
                                      : ForeignFileProblem::unreadable;
    return result;
  }
  struct stat info {};
  // Examines the open descriptor, not the path, so the file that is checked is the file that is
  // read even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    result.problem = ForeignFileProblem::unreadable;
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    result.problem = ForeignFileProblem::notRegular;
    return result;
  }
  // Size and time are filled in before the bound is checked, so a caller told tooLarge still
  // learns both. A file of exactly maxBytes passes.
  result.size = static_cast<std::uintmax_t>(info.st_size);
  result.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  if (result.size > maxBytes) {
    ::close(fd);
    result.problem = ForeignFileProblem::tooLarge;
    return result;
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      result.problem = ForeignFileProblem::unreadable;
      return result;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    // The file may grow while it is read; the bound holds for what is read as well.
    if (bytes.size() > maxBytes) {
      ::close(fd);
      result.problem = ForeignFileProblem::tooLarge;
      return result;
    }
  }
  ::close(fd);
  // On success problem keeps its initial value, missing, so callers must test bytes before they
  // look at problem.
  result.bytes = std::move(bytes);
  return result;
}

// Rebuilds the path from root one component at a time and examines each with lstat, which reports
// a link itself instead of its target. The answer describes the moment of the call; root is not
// examined.
bool staysInside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto relative = path.lexically_relative(root);
  // The relative path is empty when the two cannot be related, such as an absolute and a relative
  // one, and starts with ".." when path lies outside root.
  if (relative.empty() || *relative.begin() == "..") return false;
  auto at = root;
  for (const auto& part : relative) {
    if (part == ".") continue;
    if (part == "..") return false;
    at /= part;
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) return errno == ENOENT;  // nothing further to follow
    if (S_ISLNK(info.st_mode)) return false;
  }
  return true;
}

// Only the folders above path are checked for links, because path may itself be a link to remove.
// Root is refused: its relative path is ".", but its parent lies outside root, so staysInside
// answers false. A direct child of root has no folder in between to check.
bool removeInside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || path.filename().empty()) return false;
  if (path.parent_path() != root && !staysInside(root, path.parent_path())) return false;
  std::error_code error;
  // remove_all removes links it meets as links; only a link on the way there could lead out,
  // and staysInside ruled that out.
  std::filesystem::remove_all(path, error);
  return !error;
}

// O_APPEND places each write at the current end of the file, also when another process is
// appending. The type check follows the open because O_NOFOLLOW stops links but not devices or
// FIFOs.
bool appendToOwnFile(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  bool complete = true;
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      complete = false;
      break;
    }
    // A write may take fewer bytes than offered, so the next pass continues with the rest.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);
  return complete;
}

// Unlike readForeignFile, this follows links, has no size bound and can wait on a FIFO, so it
// suits paths the program controls.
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

// The target is untouched until the rename, so each earlier failure only has to remove the
// temporary.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Durability durability) {
  auto temporary = path.parent_path() / temporarySiblingName(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw FileError("Could not write " + path.string() + ": " + systemReason());
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      // Saved here because close and unlink may change errno.
      std::string reason = systemReason();
      ::close(fd);
      ::unlink(temporary.c_str());
      throw FileError("Could not write " + path.string() + ": " + reason);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // With replacedOnly the short circuit skips fsync, and the rename follows without waiting for
  // the disk.
  bool flushed = durability == Durability::replacedOnly || ::fsync(fd) == 0;
  std::string reason = flushed ? std::string() : systemReason();
  // Some file systems report a write error only at close, so its result counts too. The flushed
  // test keeps an earlier fsync reason from being overwritten.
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

namespace {

// One file of a batch on its way: its temporary written and still open, or its failure.
struct PendingReplacement {
  std::filesystem::path temporary;
  // No destructor closes this; writeFilesAtomically closes each descriptor that is still open.
  int fd = -1;
  std::optional<std::string> failure;
};

// Reports failure in the result instead of throwing, so one bad file does not stop the batch. It
// returns with either fd open or failure set; after a failed write the temporary is already
// removed.
PendingReplacement writeTemporary(const std::filesystem::path& path, std::string_view bytes) {
  PendingReplacement pending;
  pending.temporary = path.parent_path() / temporarySiblingName(path);
  pending.fd = ::open(pending.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (pending.fd < 0) {
    pending.failure = "Could not write " + path.string() + ": " + systemReason();
    return pending;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t written = ::write(pending.fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      pending.failure = "Could not write " + path.string() + ": " + systemReason();
      ::close(pending.fd);
      pending.fd = -1;
      ::unlink(pending.temporary.c_str());
      return pending;
    }
    done += static_cast<std::size_t>(written);
  }
  return pending;
}

}  // namespace

// All temporaries are written before the flush and all renames come after it, which is what lets
// one flush serve the batch. Outcomes line up with files by index. If a path occurs twice, each
// entry has its own temporary and the later rename wins.
std::vector<std::optional<std::string>> writeFilesAtomically(
    const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
  std::vector<PendingReplacement> pending;
  pending.reserve(files.size());
  for (const auto& [path, bytes] : files) pending.push_back(writeTemporary(path, bytes));
  // One flush of the file system holding the temporaries; where it fails, each is flushed on
  // its own as a single write would be. Either way no file is renamed before its bytes are on
  // disk, so a crash leaves the old file or the new one.
  int any = -1;
  // Ends as the last open descriptor, or -1 when no temporary could be written, in which case
  // syncfs is skipped.
  for (const auto& each : pending) any = each.fd >= 0 ? each.fd : any;
  const bool flushedAll = any >= 0 && ::syncfs(any) == 0;
  std::vector<std::optional<std::string>> outcomes;
  outcomes.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& each = pending[i];
    const auto& path = files[i].first;
    if (each.fd >= 0) {
      bool flushed = flushedAll || ::fsync(each.fd) == 0;
      if (!flushed) each.failure = "Could not write " + path.string() + ": " + systemReason();
      // The descriptor is closed even after a failed flush, but the first failure's text is kept.
      if (::close(each.fd) != 0 && !each.failure) each.failure = "Could not write " + path.string() + ": " + systemReason();
      if (!each.failure && ::rename(each.temporary.c_str(), path.c_str()) != 0)
        each.failure = "Could not write " + path.string() + ": " + systemReason();
      if (each.failure) ::unlink(each.temporary.c_str());
    }
    outcomes.push_back(each.failure);
  }
  return outcomes;
}

std::optional<std::chrono::system_clock::time_point> birthTime(const std::filesystem::path& path) {
  struct statx info {};
  // A successful statx may still lack the birth time; the mask tells whether the field was filled
  // in. Flags of 0 mean a link is followed to its target.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
    return std::nullopt;
  const auto sinceEpoch = std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

bool ensureDirectory(const std::filesystem::path& path) {
  std::error_code error;
  // Whatever exists counts, even a plain file, so true does not prove that path is a folder.
  if (std::filesystem::exists(path, error)) return true;
  std::filesystem::create_directories(path, error);
  return !error;
}

}  // namespace quarnel::base
