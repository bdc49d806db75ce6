#include "app/instances/locked_file_storage.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/instances/internal/file_checks.hpp"
#include "app/instances/internal/posix_seam.hpp"
#include "base/files.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances {
namespace {

using internal::descriptorIsAtPath;
using internal::isDirectory;
using base::isHidden;

std::string describe(LockedFileStorageError::Kind kind, const std::string& path, int errorNumber,
                     const std::string& underlying) {
  using Kind = LockedFileStorageError::Kind;
  switch (kind) {
    case Kind::lockFileOpenFailed:
      return "Could not open the lock file " + path + " (" + std::strerror(errorNumber) + ").";
    case Kind::lockAcquireTimeout:
      return "Another Quarnel window is still writing " + path + "; try again in a moment.";
    case Kind::decodeFailed:
      return "The stored document could not be read: " + underlying;
    case Kind::encodeFailed:
      return "The document could not be encoded: " + underlying;
    case Kind::writeFailed:
      return "The document could not be written: " + underlying;
    case Kind::renameFailed:
      return "The document " + path + " could not be replaced (" + std::strerror(errorNumber) + ").";
  }
  return "Locked file storage failed.";
}

// Drawn from the system's random source for every write, so writers in different processes
// never walk the same sequence of names.
std::uint32_t randomTempSuffix() {
  std::random_device source;
  return static_cast<std::uint32_t>(source());
}

}  // namespace

LockedFileStorageError::LockedFileStorageError(Kind kind, std::string path, int errorNumber, std::string underlying)
    : Error(describe(kind, path, errorNumber, underlying)),
      kind_(kind),
      path_(std::move(path)),
      errno_(errorNumber),
      underlying_(std::move(underlying)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    unlock();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void FileLock::unlock() noexcept {
  if (descriptor_ < 0) return;
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
  descriptor_ = -1;
}

namespace LockedFileStorage {

fs::path lockFileFor(const fs::path& document) {
  fs::path lock = document;
  lock += ".lock";
  return lock;
}

FileLock acquireLock(const fs::path& lockFile, double timeoutSeconds) {
  std::error_code ignored;
  fs::create_directories(lockFile.parent_path(), ignored);
  using Kind = LockedFileStorageError::Kind;
  auto open = [&] {
    int descriptor = internal::seamOpen(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      int failure = errno;
      throw LockedFileStorageError(Kind::lockFileOpenFailed, lockFile.string(), failure, {});
    }
    return descriptor;
  };
  int descriptor = open();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      if (descriptorIsAtPath(descriptor, lockFile)) return FileLock(descriptor);
      ::close(descriptor);  // swept away under us: lock the file that stands there now
      descriptor = open();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(25'000));
  }
  ::close(descriptor);
  throw LockedFileStorageError(Kind::lockAcquireTimeout, lockFile.string(), 0, {});
}

// Pieces are gathered up to this size before they go to the file, so that a document written
// in many small pieces costs few system calls.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

AtomicFileWriter::AtomicFileWriter(const fs::path& target) : target_(target) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", randomTempSuffix());
  temporary_ = target.parent_path() / (target.filename().string() + ".tmp." + suffix);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (descriptor_ < 0) return;  // never opened, committed, or already cleaned up
  ::close(descriptor_);
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (spent_) return;
  if (buffer_.size() + bytes.size() <= kWriteBufferSize) {
    buffer_ += bytes;
    return;
  }
  writeOut(buffer_);
  buffer_.clear();
  if (bytes.size() >= kWriteBufferSize)
    writeOut(bytes);  // a large piece goes out as it is, never copied
  else
    buffer_ += bytes;
}

void AtomicFileWriter::commit() {
  using Kind = LockedFileStorageError::Kind;
  if (spent_) throw LockedFileStorageError(Kind::writeFailed, {}, 0, temporary_.string() + ": already finished");
  writeOut(buffer_);
  buffer_ = {};
  // The data must reach the disk before the rename makes it the document, or a power cut could
  // leave a renamed but empty file.
  if (::fsync(descriptor_) != 0) failWriting(errno);
  int closing = ::close(descriptor_);
  int closeFailure = errno;
  descriptor_ = -1;
  spent_ = true;
  std::error_code ignored;
  if (closing != 0) {
    fs::remove(temporary_, ignored);
    throw LockedFileStorageError(Kind::writeFailed, {}, closeFailure,
                                 temporary_.string() + ": " + std::strerror(closeFailure));
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int saved = errno;
    fs::remove(temporary_, ignored);
    throw LockedFileStorageError(Kind::renameFailed, target_.string(), saved, {});
  }
}

// Opens the temporary file first if this is the first write, even of nothing, so that a commit
// of an empty document still makes one.
void AtomicFileWriter::writeOut(std::string_view bytes) {
  if (descriptor_ < 0) {
    std::error_code ignored;
    fs::create_directories(target_.parent_path(), ignored);
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor_ < 0) failWriting(errno);
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) failWriting(count < 0 ? errno : EIO);
    written += static_cast<std::size_t>(count);
  }
}

void AtomicFileWriter::failWriting(int errorNumber) {
  spent_ = true;
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
  throw LockedFileStorageError(LockedFileStorageError::Kind::writeFailed, {}, errorNumber,
                               temporary_.string() + ": " + std::strerror(errorNumber));
}

void writeAtomically(std::string_view bytes, const fs::path& target) {
  AtomicFileWriter writer(target);
  writer.write(bytes);
  writer.commit();
}

void writeUnderLock(const fs::path& document, std::string_view bytes, double timeoutSeconds) {
  FileLock lock = acquireLock(lockFileFor(document), timeoutSeconds);
  writeAtomically(bytes, document);
}

void updateUnderLock(const fs::path& document, const nlohmann::json& emptyValue,
                     const std::function<nlohmann::json(nlohmann::json)>& change, base::JsonStyle style,
                     double timeoutSeconds) {
  using Kind = LockedFileStorageError::Kind;
  FileLock lock = acquireLock(lockFileFor(document), timeoutSeconds);

  nlohmann::json current = emptyValue;
  std::error_code existsError;
  if (fs::exists(document, existsError)) {
    auto text = base::readFile(document);
    if (!text) throw LockedFileStorageError(Kind::decodeFailed, {}, 0, "cannot read " + document.string());
    try {
      current = base::parseJson(*text);
    } catch (const std::exception& error) {
      throw LockedFileStorageError(Kind::decodeFailed, {}, 0, error.what());
    }
  }
  nlohmann::json changed = change(std::move(current));
  std::string bytes;
  try {
    bytes = base::writeJson(changed, style);
  } catch (const std::exception& error) {
    throw LockedFileStorageError(Kind::encodeFailed, {}, 0, error.what());
  }
  writeAtomically(bytes, document);
}

int sweepStaleLockFiles(const fs::path& folder, bool recursive) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return 0;
  int count = 0;
  for (const auto& entry : entries) {
    const fs::path& path = entry.path();
    if (isHidden(path)) continue;
    if (isDirectory(entry)) {
      if (recursive) count += sweepStaleLockFiles(path, recursive);
      continue;
    }
    if (path.extension() != ".lock") continue;
    fs::path document = path;
    document.replace_extension();
    std::error_code existsError;
    if (fs::exists(document, existsError) || existsError) continue;
    int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) continue;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      ::close(descriptor);
      continue;
    }
    FileLock probe(descriptor);
    // Removed while still locked, so no writer can take it between our check and the unlink.
    std::error_code ignored;
    fs::remove(path, ignored);
    probe.unlock();
    ++count;
  }
  return count;
}

void sweepOrphanTempFiles(const fs::path& folder, bool recursive, base::Date cutoff) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    const fs::path& path = entry.path();
    if (isHidden(path)) continue;
    if (isDirectory(entry)) {
      if (recursive) sweepOrphanTempFiles(path, recursive, lastBootTime());
      continue;
    }
    if (path.filename().string().find(".tmp.") == std::string::npos) continue;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) continue;
    auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    if (modified < cutoff) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
}

base::Date lastBootTime() {
  struct timespec uptime {};
  ::clock_gettime(CLOCK_BOOTTIME, &uptime);
  auto up = std::chrono::seconds(uptime.tv_sec) + std::chrono::nanoseconds(uptime.tv_nsec);
  return std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(up);
}

}  // namespace LockedFileStorage
}  // namespace quarnel::instances
