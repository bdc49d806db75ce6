/*
 * Answers a status question from files already on disk plus one check for a running application,
 * sending no request of its own. The handler copies the published activity snapshot into a JSON
 * payload, adds a note or warning when that snapshot is absent or looks stale, and appends short
 * summaries of the newest result files. The clock is read once per call, so the snapshot's age and
 * the results' ages are measured from the same instant. Missing or unparsable files shrink the
 * answer instead of failing it.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "core/agent_paths.hpp"
#include "mcp/internal/tool_support.hpp"

namespace quarnel::mcp {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const kDescription =
    "Ask Quarnel \"what are you doing right now?\" — no requestId needed. Returns: whether Quarnel.app is running, "
    "the agent request currently executing (and the FIFO queued behind it), whether NON-agent work holds the run "
    "gate (a user-initiated run or cron trigger — your run_test will queue behind it), whether a Quarnel Create "
    "authoring session is live, the bound device, and the most recent requestIds with their statuses (recover a lost "
    "requestId here).\n"
    "\n"
    "Use it to react to anomalies instead of polling blind: before dispatching work (is Quarnel idle?), when "
    "get_result looks stale or queued longer than expected (who holds the gate?), or after losing a requestId. For "
    "following a specific run, get_result remains the right tool — it long-polls and carries per-step detail.";

// Yields nothing when stat fails, for example because a listed file has since vanished, and the
// caller then skips that file. Seconds and nanoseconds are added before the cast, so 10 s and
// 500000000 ns become 10.5 s, cut to the precision of base::Date.
std::optional<base::Date> modificationTime(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return base::Date(std::chrono::duration_cast<base::Date::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Truncates toward zero, so 1.9 s gives 1. A timestamp ahead of the clock by a second or more
// gives a negative age.
std::int64_t wholeSecondsBetween(base::Date earlier, base::Date later) {
  return std::chrono::duration_cast<std::chrono::seconds>(later - earlier).count();
}

json recentResults(base::Date now) {
  struct Entry {
    fs::path file;
    base::Date modified;
  };
  std::vector<Entry> entries;
  std::error_code error;
  // With an error_code passed in, a folder that cannot be opened gives an empty list rather than
  // an exception.
  fs::directory_iterator listing(core::AgentPaths::agentResultsDirectory(), error);
  if (!error)
    for (const auto& item : listing) {
      if (item.path().extension() != ".json") continue;
      if (auto modified = modificationTime(item.path())) entries.push_back({item.path(), *modified});
    }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
  // The list is newest first and is cut before parsing, so at most five files are opened. One that
  // is malformed or lacks requestId or status is dropped without a replacement, so fewer than five
  // may be returned.
  if (entries.size() > 5) entries.resize(5);
  // Starts as an array so that having no results is written as [] and not as null.
  json recent = json::array();
  for (const auto& entry : entries) {
    auto text = base::readFile(entry.file);
    auto envelope = text ? base::tryParseJson(*text) : std::nullopt;
    if (!envelope || !envelope->is_object()) continue;
    auto requestId = stringMember(&*envelope, "requestId");
    auto status = stringMember(&*envelope, "status");
    if (!requestId || !status) continue;
    json item = {{"requestId", *requestId}, {"status", *status}, {"secondsSinceUpdate", wholeSecondsBetween(entry.modified, now)}};
    if (auto terminal = boolMember(&*envelope, "terminal")) item["terminal"] = *terminal;
    if (auto source = stringMember(&*envelope, "source")) item["source"] = *source;
    if (auto project = stringMember(&*envelope, "projectName")) item["projectName"] = *project;
    recent.push_back(std::move(item));
  }
  return recent;
}

}  // namespace

std::shared_ptr<const MCPTool> makeGetStatusTool(const ToolEnvironment& environment) {
  auto schema = [] { return json{{"type", "object"}, {"additionalProperties", false}, {"properties", json::object()}}; };
  return std::make_shared<BasicTool>("get_status", kDescription, schema, [environment](const json*) {
    bool running = environment.launcher.isRunning();
    base::Date now = environment.clock.now();
    json payload = {{"appRunning", running}};
    std::optional<std::string> line;
    auto text = base::readFile(core::AgentPaths::agentActivityFile());
    auto activity = text ? base::tryParseJson(*text) : std::nullopt;
    if (!activity || !activity->is_object()) {
      line = running ? "note: Quarnel is running but has not published activity.json — it may predate get_status; the "
                       "per-request get_result surface still works."
                     : "note: Quarnel.app is not running. run_test/create_test/explore_flow launch it automatically.";
    } else {
      // The snapshot is passed on whole before its date is looked at, so a missing or unreadable
      // updatedAt costs only the age and the warnings.
      payload["activity"] = *activity;
      auto updated = stringMember(&*activity, "updatedAt");
      auto date = updated ? base::parseIso8601(*updated) : std::nullopt;
      if (date) {
        std::int64_t age = wholeSecondsBetween(*date, now);
        payload["activitySecondsSinceUpdate"] = age;
        auto active = activity->find("active");
        // A missing key and an explicit null both count as no active work.
        if (active != activity->end() && !active->is_null()) {
          // Tested before the age, because with the application gone even a fresh snapshot
          // describes work that has stopped. While it runs, an age of 90 stays quiet and 91 warns.
          if (!running)
            line = "warning: Quarnel.app is not running — the 'active' work in this snapshot died with it and will not progress.";
          else if (age >= 91)
            line = "warning: activity claims active work but has not been touched in " + std::to_string(age) +
                   "s (heartbeat is ~20s) — Quarnel may be wedged.";
        }
      }
    }
    payload["recentRequests"] = recentResults(now);
    std::string body;
    try {
      body = base::writeJson(payload, {.pretty = false, .escapeSlashes = true});
    } catch (const std::exception&) {
      // The heading and any note still reach the caller when the payload cannot be written.
      body = "{}";
    }
    std::string answer = std::string("Quarnel status (appRunning: ") + (running ? "true" : "false") + ").\n\n";
    if (line) answer += *line + "\n\n";
    return ToolsCallResult::text(answer + body);
  });
}

}  // namespace quarnel::mcp
