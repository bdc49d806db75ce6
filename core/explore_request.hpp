// An explore request: quarnel-mcp asks the application to explore a flow of the app live,
// towards goals an agent states in words, and to author tests from what it finds. One file
// per request in the run-request folder, named "<requestId>.explorerequest.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"

namespace quarnel::core {

struct AgentExploreRequest {
  static constexpr std::int64_t currentSchemaVersion = 3;
  static constexpr std::string_view fileEnding = ".explorerequest.json";

  // Fields in record order; none is validated.
  std::int64_t schemaVersion = currentSchemaVersion;
  std::string requestId{};  // a lowercase UUID from the server; also the file-name stem
  std::string projectName{};
  std::string goal{};  // one or more bounded goals, in the agent's words
  std::optional<std::string> testName{};        // absent: derived from the goal
  std::optional<std::string> targetPlatform{};  // "iOS" or "android"; absent: the project's current one
  // Spend cap in credits; once exceeded, the exploration stops and keeps what it authored.
  // A value that is not finite cannot be written.
  std::optional<double> maxCreditSpend{};
  std::optional<std::string> clientName{};
  // A test to run first as a proven prefix; the id wins over the name when both are set.
  std::optional<std::string> resumeFromTestId{};
  std::optional<std::string> resumeFromTestName{};
  // Bootstrap of a project that does not exist yet: a path goes with its app identifier.
  std::optional<std::string> iosProjectPath{};
  std::optional<std::string> bundleIdentifier{};
  std::optional<std::string> androidProjectPath{};
  std::optional<std::string> applicationId{};
  base::Date createdAt{};

  bool operator==(const AgentExploreRequest&) const = default;

  // The run-request folder plus the id plus ".explorerequest.json". Throws
  // InvalidRequestIdError for an id that would name a file outside that folder.
  static std::filesystem::path fileURL(const std::string& requestId);

  // Ensures the folder, then replaces the file of `requestId` atomically. Throws
  // InvalidRequestIdError, EncodingError or base::FileError.
  void write() const;
  // The record in `file`, or nothing when it cannot be read or decoded. The stored schema
  // version is not compared; unknown keys are ignored.
  static std::optional<AgentExploreRequest> read(const std::filesystem::path& file);

  nlohmann::json toJson() const;
  static AgentExploreRequest fromJson(const nlohmann::json& json, const std::string& codingPath);
};

}  // namespace quarnel::core
