// Reading and atomically replacing files.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quarnel::base {

class FileError : public Error {
 public:
  using Error::Error;
};

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Replaces `path` with `bytes` so that a reader sees the old file or the new one, never a
// part: the bytes go to a temporary file in the same folder, are flushed, then renamed over
// the target. The folder must exist. Throws FileError with the system's reason.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// When the file or folder was created (its birth time), on the system clock; nothing where the
// file system keeps no birth time or the path cannot be read.
std::optional<std::chrono::system_clock::time_point> birthTime(const std::filesystem::path& path);

// Creates the folder and its parents when nothing stands at `path`; returns false (and
// leaves things as they are) when creation fails.
bool ensureDirectory(const std::filesystem::path& path);

}  // namespace quarnel::base
