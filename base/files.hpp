// Reading and atomically replacing files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace quarnel::base {

class FileError : public Error {
 public:
  using Error::Error;
};

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// The longest file name (one path component) Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Why a file dropped by another program was not read.
enum class ForeignFileProblem {
  missing,     // nothing there (any more)
  notRegular,  // a folder, FIFO, socket, device, or a symbolic link to anything
  tooLarge,    // more than the caller's bound
  unreadable,  // open or read failed otherwise
};
std::string_view describe(ForeignFileProblem problem);

struct ForeignFileRead {
  std::optional<std::string> bytes;  // set exactly when there is no problem
  ForeignFileProblem problem = ForeignFileProblem::missing;
  std::chrono::system_clock::time_point modified{};  // of a file that was examined
  std::uintmax_t size = 0;
};

// Reads a file that another program put into a folder this program watches: the name is
// opened without following a symbolic link and without blocking (a FIFO or device never
// holds the caller), only a regular file is read, and never more than `maxBytes`.
ForeignFileRead readForeignFile(const std::filesystem::path& path, std::size_t maxBytes);

// A dot file: a writer's temporary, a lock or a system file, never one of the records a folder
// is scanned for.
inline bool isHidden(const std::filesystem::path& entry) { return entry.filename().string().starts_with('.'); }

// Whether every component of `path` below `root` is a real entry, not a symbolic link, so a
// walk that writes or deletes there stays inside `root`. `path` must lie under `root`
// lexically; `root` itself may be anything. False when a component cannot be examined.
bool staysInside(const std::filesystem::path& root, const std::filesystem::path& path);

// Deletes `path` and what it holds when the folders leading to it stay inside `root` (see
// staysInside); `path` itself, when a link, and links met inside are removed as links,
// never followed. False when the way there leaves `root` or something could not be deleted;
// true when nothing was there.
bool removeInside(const std::filesystem::path& root, const std::filesystem::path& path);

// Appends `bytes` to the log-like file at `path` (created 0644 when missing) when it is a
// regular file: a link or FIFO planted under its name is neither followed nor waited on.
// False when nothing was appended.
bool appendToOwnFile(const std::filesystem::path& path, std::string_view bytes);

// At most `maxBytes` bytes of `text`, cut before a UTF-8 character that does not fit, never
// inside one. Bytes that are not UTF-8 count as characters of one byte.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes);

// Replaces `path` with `bytes` so that a reader sees the old file or the new one, never a
// part: the bytes go to a temporary file in the same folder, are flushed, then renamed over
// the target. The folder must exist. Throws FileError with the system's reason.
// A snapshot that is written again at every start and at every change (what the program is
// doing right now) is only replaced: readers still see the old file or the new one, but its
// bytes are not waited for on the disk, since after a crash they would be stale either way.
enum class Durability { flushed, replacedOnly };
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         Durability durability = Durability::flushed);

// Replaces several files as writeFileAtomically does, each on its own, with one flush of the
// file system for all of them instead of one per file: rewriting thousands of small files
// waits for the disk once, not thousands of times. Answers per file, in order, nothing when it
// was replaced or the failure; a file that failed keeps its old content. Throws nothing.
std::vector<std::optional<std::string>> writeFilesAtomically(
    const std::vector<std::pair<std::filesystem::path, std::string>>& files);

// When the file or folder was created (its birth time), on the system clock; nothing where the
// file system keeps no birth time or the path cannot be read.
std::optional<std::chrono::system_clock::time_point> birthTime(const std::filesystem::path& path);

// Creates the folder and its parents when nothing stands at `path`; returns false (and
// leaves things as they are) when creation fails.
bool ensureDirectory(const std::filesystem::path& path);

}  // namespace quarnel::base
