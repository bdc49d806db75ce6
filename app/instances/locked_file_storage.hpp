// How every shared JSON document is written while several instances run: under an exclusive
// flock on the sibling "<file>.lock", through a temporary sibling renamed over the target.
// Readers read the document directly and see the old or the new file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"

namespace quarnel::instances {

class LockedFileStorageError : public Error {
 public:
  enum class Kind { lockFileOpenFailed, lockAcquireTimeout, decodeFailed, encodeFailed, writeFailed, renameFailed };

  LockedFileStorageError(Kind kind, std::string path, int errorNumber, std::string underlying);

  Kind kind() const { return kind_; }
  // The lock file's path (open, timeout) or the target's path (rename); empty otherwise.
  const std::string& path() const { return path_; }
  int errorNumber() const { return errno_; }
  // The wrapped failure's description (decode, encode, write); empty otherwise.
  const std::string& underlying() const { return underlying_; }

 private:
  Kind kind_;
  std::string path_;
  int errno_;
  std::string underlying_;
};

// An exclusive flock held on an open descriptor. Moving hands the lock on; the destructor, or an
// earlier unlock, unlocks and closes the descriptor, so no path out of a caller leaks the lock.
class FileLock {
 public:
  FileLock() = default;  // holds nothing
  // Adopts a descriptor that already holds an exclusive flock.
  explicit FileLock(int descriptor) noexcept : descriptor_(descriptor) {}
  FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { unlock(); }

  bool held() const { return descriptor_ >= 0; }
  explicit operator bool() const { return held(); }
  // The locked descriptor, or -1 once unlocked.
  int descriptor() const { return descriptor_; }

  // Unlocks and closes the descriptor now; later calls, and the destructor, do nothing.
  void unlock() noexcept;

 private:
  int descriptor_ = -1;
};

namespace LockedFileStorage {

// Every writer waits this long for a document's lock.
inline constexpr double kLockTimeout = 5.0;

// "<document>.lock" beside the document.
std::filesystem::path lockFileFor(const std::filesystem::path& document);

// An exclusive flock on `lockFile`, given back when the returned lock goes or is unlocked.
// Tries every 25 ms until `timeoutSeconds` has passed; a time-out of zero or less fails
// without a single attempt. Throws lockFileOpenFailed or lockAcquireTimeout.
[[nodiscard]] FileLock acquireLock(const std::filesystem::path& lockFile, double timeoutSeconds);

// A replacement of `target` written piece by piece, so that a large document need never be
// held as one text: the pieces are gathered and go to "<name>.tmp.<8 hex digits>" beside the
// target, which is made only when the first of them goes out, and commit() flushes them to the
// disk and renames the temporary file over the target. Going without a commit (a failure on the
// way, or nothing worth writing after all) removes the temporary file, if there is one, and
// leaves the target untouched. Takes no lock: callers hold the document's lock around it.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Throws writeFailed; the writer is then spent, and only its destructor is left to run.
  void write(std::string_view bytes);
  // Throws writeFailed or renameFailed; the target is untouched on every failure.
  void commit();

 private:
  void writeOut(std::string_view bytes);
  [[noreturn]] void failWriting(int errorNumber);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  bool spent_ = false;  // committed, or failed
  std::string buffer_;
};

// Replaces `target` with `bytes` through an AtomicFileWriter. Throws writeFailed or
// renameFailed; the target is untouched on every failure.
void writeAtomically(std::string_view bytes, const std::filesystem::path& target);

// Whole-document save: the bytes were encoded by the caller outside the lock.
void writeUnderLock(const std::filesystem::path& document, std::string_view bytes,
                    double timeoutSeconds = kLockTimeout);

// Read-modify-write: `change` receives the stored document, or `emptyValue` when there is
// none, and returns the document to store. A stored document that cannot be read or parsed
// fails with decodeFailed, one that cannot be written as JSON with encodeFailed; the lock is
// released on every path.
void updateUnderLock(const std::filesystem::path& document, const nlohmann::json& emptyValue,
                     const std::function<nlohmann::json(nlohmann::json)>& change, base::JsonStyle style,
                     double timeoutSeconds = kLockTimeout);

// Removes the lock files of documents that no longer exist and whose lock is free; returns how
// many it took. Hidden entries are never visited. Swallows every error.
int sweepStaleLockFiles(const std::filesystem::path& folder, bool recursive);

// Removes files with ".tmp." in their name modified before `cutoff` (sub-folders use the last
// boot time). Hidden entries are never visited. Swallows every error.
void sweepOrphanTempFiles(const std::filesystem::path& folder, bool recursive, base::Date cutoff);

// Now minus the system's uptime on its boot clock.
base::Date lastBootTime();

}  // namespace LockedFileStorage
}  // namespace quarnel::instances
