// The server's reader of result envelopes: given a request id it watches the envelope file
// the application rewrites as the request advances, long-polls it until it is terminal or
// the wait runs out, and tells what it found. Between reads only the file's modification
// time and size are looked at, every 0.5 s; the file is read only when one of them changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/clock.hpp"
#include "base/iso8601.hpp"

namespace quarnel::mcp {

// What tells one version of the envelope from the next without reading it. The application
// replaces the file whole (a new file renamed over the old one), so each version is a file of
// its own: the inode tells two versions apart that the file system's coarse clock gave the same
// modification time and that happen to have the same size.
struct FileStampValue {
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStampValue&) const = default;
};

struct ResultFileStore {
  struct Snapshot {
    std::string rawJSON;  // the whole file, unchanged
    std::string status;
    bool terminal = false;  // an explicit boolean "terminal" wins over the status
    std::optional<base::Date> modifiedAt;
  };
  struct Unreadable {
    std::string path;
  };
  struct Pending {};
  struct Unknown {};
  using Outcome = std::variant<Snapshot, Unreadable, Pending, Unknown>;

  using OnUpdate = std::function<void(const Snapshot&)>;

  // `requestId` must already be a UUID. `waitSeconds` of 0 or less gives exactly one cycle.
  // `onUpdate` hears every newly parsed envelope that is not terminal. Never fails; waits go
  // through `clock`.
  static Outcome poll(const std::string& requestId, std::int64_t waitSeconds, const OnUpdate& onUpdate,
                      base::Clock& clock);

  // The same long poll a cycle at a time, for a caller that waits between cycles without
  // holding a thread: `cycle` looks once and gives the outcome when the poll is over (a
  // terminal envelope, or the deadline reached), else how long to wait before the next cycle.
  class Poll {
   public:
    Poll(std::string requestId, std::int64_t waitSeconds, OnUpdate onUpdate, const base::Clock& clock);
    std::variant<Outcome, base::Clock::Duration> cycle();

   private:
    Outcome finish();

    std::string requestId_, path_;
    OnUpdate onUpdate_;
    const base::Clock& clock_;
    base::Date deadline_;
    std::optional<FileStampValue> lastStamp_;
    std::optional<Snapshot> lastSnapshot_;
    bool readSinceNap_ = false;
  };

  // The statuses read as final when an envelope carries no boolean "terminal".
  static bool isFallbackTerminalStatus(const std::string& status);
  // The envelope in `file`, or nothing when it is unreadable, no JSON object, has no string
  // "status" or is not UTF-8.
  static std::optional<Snapshot> parse(const std::string& file);
  // A run request file for the id, or a ".quarnel" file in the import folder whose name or
  // contents hold the id.
  static bool requestStillPending(const std::string& requestId);
};

}  // namespace quarnel::mcp
