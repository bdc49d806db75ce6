// The application's live activity snapshot for coding agents: the agent request it executes
// now, the ones waiting behind it, whether its scheduler or an exploration is busy, and the
// selected device. One file, "AgentMCP/activity.json", replaced whole on every write; the
// MCP server reads it to answer status questions without talking to the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"

namespace quarnel::core {

// Plain values, written and read whole. Reading needs every non-optional key with a value of
// its kind (a null counts as missing); an optional key that is missing or null is absent;
// unknown keys are ignored; absent optionals are never written.
struct AgentActivity {
  // A request's "kind" is "run", "explore" or "library", by the kind of its request file.
  struct ActiveRequest {
    std::string requestId{};
    std::string kind{};
    base::Date startedAt{};

    nlohmann::json toJson() const;
    static ActiveRequest fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct QueuedRequest {
    std::string requestId{};
    std::string kind{};
    std::int64_t position = 1;  // counted from 1: 1 runs next

    nlohmann::json toJson() const;
    static QueuedRequest fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct Device {
    std::string platform{};             // "iOS" or "android", exactly so
    std::optional<std::string> name{};  // simulator name or emulator (AVD) name
    bool connected = false;             // the device preview has a live connection

    nlohmann::json toJson() const;
    static Device fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  static constexpr std::int64_t currentSchemaVersion = 1;

  std::int64_t schemaVersion = currentSchemaVersion;
  base::Date updatedAt{};  // whole seconds on the wire: two snapshots of one second read alike
  std::optional<ActiveRequest> active{};
  std::vector<QueuedRequest> queued{};  // in run order; written as [] when empty
  bool schedulerBusy = false;
  bool authoringActive = false;  // at least one exploration run is in progress
  std::optional<Device> device{};

  // Ensures "AgentMCP", then replaces "activity.json" atomically; a failed write leaves the
  // old snapshot whole. Throws EncodingError or base::FileError.
  void write() const;
  // The snapshot in "activity.json", or nothing when it is missing or undecodable. The
  // stored schema version is not compared.
  static std::optional<AgentActivity> read();

  nlohmann::json toJson() const;
  static AgentActivity fromJson(const nlohmann::json& json, const std::string& codingPath);
};

}  // namespace quarnel::core
