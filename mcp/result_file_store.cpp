/*
 * Turns a request id into an answer by polling its result envelope with cheap stat calls and
 * parsing the file when its stamp differs from the last one seen. The blocking poll merely drives
 * the same stepwise object that non-blocking callers use, so both share one set of rules. That
 * object remembers the last stamp and the last good snapshot between steps. Once time is up, these
 * decide between a snapshot, an unreadable file, a request still waiting and an unknown id.
 */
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

using FileStamp = FileStampValue;

std::optional<FileStamp> fileStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
}

// The decoder's length of 0 marks an invalid sequence; returning there also keeps the loop from
// standing still. Empty text passes.
bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = base::decodeUtf8(text, at);
    if (scalar.length == 0) return false;
    at += scalar.length;
  }
  return true;
}

}  // namespace

// The match is exact and case-sensitive, so a status not listed here, such as "running", keeps a
// poll waiting until its deadline.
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
  // The whole text is checked, not just the status, because rawJSON hands on every byte. This must
  // come before the text is moved from.
  if (!status || !isUtf8(*text)) return std::nullopt;
  Snapshot snapshot;
  snapshot.rawJSON = std::move(*text);
  snapshot.status = std::move(*status);
  snapshot.terminal =
      core::wire::lenient<bool>(*json, "terminal", "").value_or(isFallbackTerminalStatus(snapshot.status));
  // A file that vanished after the read still gives a snapshot, only without modifiedAt.
  if (auto stamp = fileStamp(file))
    snapshot.modifiedAt = base::Date(std::chrono::duration_cast<base::Date::duration>(
        std::chrono::nanoseconds(stamp->modifiedNanoseconds)));
  return snapshot;
}

bool ResultFileStore::requestStillPending(const std::string& requestId) {
  std::error_code error;
  if (fs::exists(core::AgentRunRequest::fileURL(requestId), error)) return true;
  fs::directory_iterator entries(core::AgentPaths::agentImportsDirectory(), error);
  // An import folder that cannot be opened counts as holding nothing for this request.
  if (error) return false;
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (name.find(".quarnel") == std::string::npos) continue;
    // The name is tried first, which spares reading the file.
    if (name.find(requestId) != std::string::npos) return true;
    auto contents = base::readFile(entry.path());
    if (contents && isUtf8(*contents) && contents->find(requestId) != std::string::npos) return true;
  }
  return false;
}

// The deadline runs from construction, not from the first cycle. The clock is kept by reference
// and must outlive the poll. path_ is built from requestId_, so requestId_ must stay declared
// before it.
ResultFileStore::Poll::Poll(std::string requestId, std::int64_t waitSeconds, OnUpdate onUpdate, const base::Clock& clock)
    : requestId_(std::move(requestId)),
      path_(core::AgentRunResult::fileURL(requestId_).string()),
      onUpdate_(std::move(onUpdate)),
      clock_(clock),
      deadline_(clock.now() + std::chrono::duration_cast<base::Date::duration>(
                                  std::chrono::duration<double>(static_cast<double>(waitSeconds)))) {}

std::variant<ResultFileStore::Outcome, base::Clock::Duration> ResultFileStore::Poll::cycle() {
  auto stamp = fileStamp(path_);
  // An empty file never sets lastStamp_, so it is treated like an absent one.
  if (stamp && stamp->size >= 1 && stamp != lastStamp_) {
    // The stamp was taken before the read. If the file is replaced in between, the next cycle sees
    // a different stamp and reads again.
    lastStamp_ = stamp;
    readSinceNap_ = true;
    if (auto snapshot = parse(path_)) {
      if (snapshot->terminal) return Outcome{*snapshot};
      lastSnapshot_ = snapshot;
      if (onUpdate_) onUpdate_(*lastSnapshot_);
    }
  }
  auto left = deadline_ - clock_.now();
  if (left <= base::Date::duration::zero()) return finish();
  readSinceNap_ = false;
  // With 2 s to wait this gives naps of 0.5 s; with 200 ms left, the nap is 200 ms, so the last
  // cycle falls at the deadline.
  return std::min<base::Clock::Duration>(std::chrono::duration_cast<base::Clock::Duration>(left), 500ms);
}

ResultFileStore::Outcome ResultFileStore::Poll::finish() {
  // The answer is the envelope as it is written now: one last read, whatever the stamps said,
  // so a version the stamps could not tell from the one before (rewritten in place within one
  // tick of the clock, at the same size) is never answered with its predecessor.
  if (lastStamp_ && !readSinceNap_) {
    // A snapshot found here is returned without a call to onUpdate_. If this read fails, the last
    // good snapshot still answers.
    if (auto now = parse(path_)) return *now;
  }
  if (lastSnapshot_) return *lastSnapshot_;
  // Something was there during the wait, but no version of it ever parsed.
  if (lastStamp_) return Unreadable{fs::absolute(path_).string()};
  if (requestStillPending(requestId_)) return Pending{};
  return Unknown{};
}

ResultFileStore::Outcome ResultFileStore::poll(const std::string& requestId, std::int64_t waitSeconds,
                                               const OnUpdate& onUpdate, base::Clock& clock) {
  Poll poll(requestId, waitSeconds, onUpdate, clock);
  // Nothing cancels this token, so the calling thread is held until an outcome is reached.
  base::CancellationToken never;
  for (;;) {
    auto step = poll.cycle();
    if (auto* outcome = std::get_if<Outcome>(&step)) return std::move(*outcome);
    (void)clock.sleepFor(std::get<base::Clock::Duration>(step), never);
  }
}

}  // namespace quarnel::mcp
