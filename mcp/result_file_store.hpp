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
