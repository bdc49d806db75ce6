#include "mcp/result_file_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"

namespace quarnel::mcp {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What tells one version of the envelope from the next without reading it. The application
// replaces the file whole (a new file renamed over the old one), so each version is a file of
// its own: the inode tells two versions apart that the file system's coarse clock gave the same
// modification time and that happen to have the same size.
struct FileStamp {
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> fileStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
}

bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = base::decodeUtf8(text, at);
    if (scalar.length == 0) return false;
    at += scalar.length;
  }
  return true;
}

}  // namespace

bool ResultFileStore::isFallbackTerminalStatus(const std::string& status) {
  static const std::array<const char*, 12> statuses{"importFailed", "buildFailed", "imported", "authored",
                                                    "extracted",    "deleted",     "passed",   "failed",
                                                    "warning",      "cancelled",   "blocked",  "error"};
  return std::any_of(statuses.begin(), statuses.end(), [&](const char* known) { return status == known; });
}

std::optional<ResultFileStore::Snapshot> ResultFileStore::parse(const std::string& file) {
  auto text = base::readFile(file);
  if (!text) return std::nullopt;
  auto json = base::tryParseJson(*text);
  if (!json || !json->is_object()) return std::nullopt;
  // Read leniently: a status that is no text makes no snapshot, a flag that is no Boolean is none.
  auto status = core::wire::lenient<std::string>(*json, "status", "");
  if (!status || !isUtf8(*text)) return std::nullopt;
  Snapshot snapshot;
  snapshot.rawJSON = std::move(*text);
  snapshot.status = std::move(*status);
  snapshot.terminal =
      core::wire::lenient<bool>(*json, "terminal", "").value_or(isFallbackTerminalStatus(snapshot.status));
  if (auto stamp = fileStamp(file))
    snapshot.modifiedAt = base::Date(std::chrono::duration_cast<base::Date::duration>(
        std::chrono::nanoseconds(stamp->modifiedNanoseconds)));
  return snapshot;
}

bool ResultFileStore::requestStillPending(const std::string& requestId) {
  std::error_code error;
  if (fs::exists(core::AgentRunRequest::fileURL(requestId), error)) return true;
  fs::directory_iterator entries(core::AgentPaths::agentImportsDirectory(), error);
  if (error) return false;
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (name.find(".quarnel") == std::string::npos) continue;
    if (name.find(requestId) != std::string::npos) return true;
    auto contents = base::readFile(entry.path());
    if (contents && isUtf8(*contents) && contents->find(requestId) != std::string::npos) return true;
  }
  return false;
}

ResultFileStore::Outcome ResultFileStore::poll(const std::string& requestId, std::int64_t waitSeconds,
                                               const OnUpdate& onUpdate, base::Clock& clock) {
  const auto deadline = clock.now() + std::chrono::duration_cast<base::Date::duration>(
                                          std::chrono::duration<double>(static_cast<double>(waitSeconds)));
  const std::string path = core::AgentRunResult::fileURL(requestId).string();
  std::optional<FileStamp> lastStamp;
  std::optional<Snapshot> lastSnapshot;
  base::CancellationToken never;
  bool readSinceNap = false;
  for (;;) {
    auto stamp = fileStamp(path);
    if (stamp && stamp->size >= 1 && stamp != lastStamp) {
      lastStamp = stamp;
      readSinceNap = true;
      if (auto snapshot = parse(path)) {
        if (snapshot->terminal) return *snapshot;
        lastSnapshot = snapshot;
        if (onUpdate) onUpdate(*lastSnapshot);
      }
    }
    auto left = deadline - clock.now();
    if (left <= base::Date::duration::zero()) break;
    auto nap = std::min<base::Clock::Duration>(std::chrono::duration_cast<base::Clock::Duration>(left), 500ms);
    (void)clock.sleepFor(nap, never);
    readSinceNap = false;
  }
  // The answer is the envelope as it is written now: one last read, whatever the stamps said,
  // so a version the stamps could not tell from the one before (rewritten in place within one
  // tick of the clock, at the same size) is never answered with its predecessor.
  if (lastStamp && !readSinceNap) {
    if (auto now = parse(path)) return *now;
  }
  if (lastSnapshot) return *lastSnapshot;
  if (lastStamp) return Unreadable{fs::absolute(path).string()};
  if (requestStillPending(requestId)) return Pending{};
  return Unknown{};
}

}  // namespace quarnel::mcp
