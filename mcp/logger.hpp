// The diagnostic sink of quarnel-mcp. Standard output belongs to the protocol, so every line
// goes to standard error at once and is appended to "mcp.log" in the logs folder by one
// background writer, which moves the file aside to "mcp.1.log" once it has grown past 1 MiB.
// Line form: "[2026-03-04T05:06:07Z] [INFO] message\n". No logging failure reaches a caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel::mcp {

// The file side of the log, one line at a time. Every append reopens the file, so several
// servers sharing one log folder, or a folder removed under a running server, never leave a
// stale handle behind.
class RotatingLogFile {
 public:
  static constexpr std::uintmax_t kRotationThreshold = 1024 * 1024;

  explicit RotatingLogFile(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // "mcp.log" -> "mcp.1.log".
  std::filesystem::path rotatedFile() const;

  // Rotates when the file is larger than the threshold (a file of exactly the threshold
  // stays), then appends `line` as is. Failures are swallowed; the line is then lost for
  // the file only.
  void append(std::string_view line) const;

 private:
  void rotateIfNeeded() const;
  std::filesystem::path file_;
};

struct Logger {
  // Writes the formatted line to standard error, then queues it for the log file.
  static void emit(std::string_view level, std::string_view message);
  // "[<now>] [<level>] <message>\n".
  static std::string formatLine(std::string_view level, std::string_view message);
  // "mcp.log" in the logs folder, fixed at first use; the folder is created then.
  static std::filesystem::path logFileURL();
  // Waits until every queued line has reached the file side. The program calls it before it
  // exits so that its last lines are not lost.
  static void flush();
};

}  // namespace quarnel::mcp
