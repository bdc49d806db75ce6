// A library request: quarnel-mcp asks the application to extract a range of a test's steps
// into a new reusable block, to delete such a block, or to reset a project's exploration
// world map. One file per request in the run-request folder, "<requestId>.libraryrequest.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"
#include "core/enum_cases.hpp"

namespace quarnel::core {

// The actions the application carries out, by their exact names.
#define QUARNEL_AGENT_LIBRARY_ACTION_CASES(X) X(extractUdi) X(deleteUdi) X(resetWorldMap)
QUARNEL_DECLARE_ENUM(AgentLibraryAction, QUARNEL_AGENT_LIBRARY_ACTION_CASES)

struct AgentLibraryRequest {
  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::string_view fileEnding = ".libraryrequest.json";

  // Fields in record order; none is validated. `fromStep`, `toStep` and `udiName` are
  // required on the wire even for actions that do not use them (0, 0 and "").
  std::int64_t schemaVersion = currentSchemaVersion;
  std::string requestId{};  // a lowercase UUID from the server; also the file-name stem
  std::string projectName{};  // "" where the action concerns no project
  // Kept as written, so that a request from a newer server still reads and can be answered
  // with `unknownActionMessage`.
  std::string action{};
  std::optional<std::string> testName{};
  std::optional<std::string> testId{};  // a UUID text; when valid, it alone finds the source test
  std::int64_t fromStep = 0;          // 0-based, first step to extract
  std::int64_t toStep = 0;            // 0-based, last step to extract, inclusive
  std::string udiName{};                // "" where the action names no block
  // Extraction: true replaces a block of the same name in place. False differs from absent.
  std::optional<bool> overwrite{};
  std::optional<std::string> clientName{};
  base::Date createdAt{};

  bool operator==(const AgentLibraryRequest&) const = default;

  // The action when it is one of the three names (compared exactly), else nothing.
  std::optional<AgentLibraryAction> knownAction() const;
  // "Unknown library action '<action>' — update Quarnel."
  static std::string unknownActionMessage(std::string_view action);

  // The run-request folder plus the id plus ".libraryrequest.json". Throws
  // InvalidRequestIdError for an id that would name a file outside that folder.
  static std::filesystem::path fileURL(const std::string& requestId);

  // Ensures the folder, then replaces the file of `requestId` atomically. Throws
  // InvalidRequestIdError, EncodingError or base::FileError.
  void write() const;
  // The record in `file`, or nothing when it cannot be read or decoded. Neither the stored
  // schema version nor the action is checked; unknown keys are ignored.
  static std::optional<AgentLibraryRequest> read(const std::filesystem::path& file);

  nlohmann::json toJson() const;
  static AgentLibraryRequest fromJson(const nlohmann::json& json, const std::string& codingPath);
};

}  // namespace quarnel::core
