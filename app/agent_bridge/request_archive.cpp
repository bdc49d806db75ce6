#include "app/agent_bridge/request_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/log.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;

std::chrono::seconds unsettledFor(const base::ForeignFileRead& read, base::Date now) {
  auto age = std::chrono::floor<std::chrono::seconds>(now - read.modified);
  if (age < -kUnsettledGrace) return std::chrono::seconds(0);  // a date from the future
  return kUnsettledGrace - std::max(age, std::chrono::seconds(0));
}

bool parsesAsJson(std::string_view text) { return nlohmann::json::accept(text); }

fs::path processedRunRequestsDirectory() { return core::AgentPaths::agentRunRequestsDirectory() / "processed"; }

namespace {

// A real folder (created when nothing is there); false for a link or anything else.
bool ownFolder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || ::lstat(folder.c_str(), &info) != 0) return false;
  }
  return S_ISDIR(info.st_mode);
}

void ownerOnly(const fs::path& file) {
  // Opened without following and without blocking: the archived entry may be a planted FIFO
  // or link, and only a regular file is tightened.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) (void)::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

bool archiveFile(const fs::path& file, const fs::path& processedFolder) {
  std::error_code error;
  if (!ownFolder(processedFolder)) {
    base::log(base::LogLevel::warn, base::LogTag::API,
              "Archive", processedFolder.string() + " is not a folder of its own; " + file.filename().string() +
                  " is deleted instead of archived");
    return fs::remove(file, error);
  }
  ownerOnly(file);  // before the move, so no moment exists where others can read it there
  auto destination = processedFolder / file.filename();
  // An older archived file (or anything else) of the same name gives way; each step goes on
  // when the one before it failed, so a stale leftover never keeps a file in the folder.
  fs::remove_all(destination, error);
  fs::rename(file, destination, error);
  if (!error) return true;
  // Another file system under "processed": copy a regular file, then remove the original.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return fs::remove(file, error);
  std::error_code copyError;
  if (!fs::copy_file(file, destination, fs::copy_options::overwrite_existing, copyError)) return false;
  ownerOnly(destination);
  return fs::remove(file, copyError);
}

bool archiveRequestFile(const fs::path& file) { return archiveFile(file, processedRunRequestsDirectory()); }

std::optional<std::string> redactedRunRequest(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    if (text.find("params") == std::string_view::npos) return std::nullopt;
    return std::string("The request file did not parse and may have held run parameter values; its text is not "
                       "kept.\n");
  }
  if (!json.is_object() || !json.contains("params")) return std::nullopt;
  auto& params = json["params"];
  if (params.is_object()) {
    for (auto& [name, value] : params.items()) value = std::string(kRedactedParameterValue);
  } else {
    params = std::string(kRedactedParameterValue);
  }
  // Replaced bytes that are not UTF-8 would make the dump throw; they go as replacement marks.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool archiveRunRequestFile(const fs::path& file, std::string_view text) {
  auto redacted = redactedRunRequest(text);
  if (!redacted) return archiveRequestFile(file);
  std::error_code error;
  const auto folder = processedRunRequestsDirectory();
  if (ownFolder(folder)) {
    const auto destination = folder / file.filename();
    try {
      fs::remove_all(destination, error);
      base::writeFileAtomically(destination, *redacted);
      ownerOnly(destination);
    } catch (const std::exception& failure) {
      base::log(base::LogLevel::warn, base::LogTag::API,
                "Archive", file.filename().string() + " is deleted instead of archived: " + failure.what());
    }
  }
  return fs::remove(file, error);
}

int pruneArchive(const fs::path& processedFolder, base::Date now) {
  struct stat folderInfo {};
  if (::lstat(processedFolder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return 0;
  const auto cutoff = now - kArchiveRetention;
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(processedFolder, error), end; !error && it != end; it.increment(error)) {
    const auto& entry = it->path();
    if (entry.extension() != ".json") continue;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) continue;
    auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (modified >= cutoff) {
      if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) ownerOnly(entry);  // archived before 0600
      continue;
    }
    if (S_ISDIR(info.st_mode)) continue;  // not one of ours
    if (::unlink(entry.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace quarnel::agent_bridge
