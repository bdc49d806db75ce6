// A run request: quarnel-mcp asks the application to run tests of one project. One file per
// request in the run-request folder, named "<requestId>.runrequest.json". Also the naming
// rule that every request file of that folder shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/iso8601.hpp"

namespace quarnel::core {

// A request id that cannot be the stem of a file name in its folder: empty, "." or "..", or
// holding a path separator ("/" or "\") or a NUL. Ids come from agents (cancel, result
// look-ups), so an id such as "../../x" must never name a file outside the folder.
class InvalidRequestIdError : public Error {
 public:
  explicit InvalidRequestIdError(const std::string& requestId);
};

// True when `requestId` can stand unchanged as a file-name stem. Every UUID text can.
bool isSafeRequestFileStem(std::string_view requestId);

// `directory` plus the request id plus `ending` (".runrequest.json", ...). The id is used
// unchanged; one that is not a safe stem throws InvalidRequestIdError.
std::filesystem::path agentRequestFileURL(const std::filesystem::path& directory, const std::string& requestId,
                                          std::string_view ending);

struct AgentRunRequest {
  // Which tests to run. JSON: {"type": <case name>, ...the case's payload}.
  struct Target {
    struct TestsByName {
      std::vector<std::string> testNames{};
      bool operator==(const TestsByName&) const = default;
    };
    struct SuiteByName {
      std::string suiteName{};
      bool operator==(const SuiteByName&) const = default;
    };
    // Every test of the project.
    struct AllSuites {
      bool operator==(const AllSuites&) const = default;
    };

    std::variant<TestsByName, SuiteByName, AllSuites> value;

    static Target testsByName(std::vector<std::string> names) { return {TestsByName{std::move(names)}}; }
    static Target suiteByName(std::string name) { return {SuiteByName{std::move(name)}}; }
    static Target allSuites() { return {AllSuites{}}; }

    bool operator==(const Target&) const = default;

    nlohmann::json toJson() const;
    // A "type" outside the three case names, or a missing payload, is a DecodingError.
    static Target fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::string_view fileEnding = ".runrequest.json";

  // Fields in record order; none is validated.
  std::int64_t schemaVersion = currentSchemaVersion;
  std::string requestId{};  // a lowercase UUID from the server; also the file-name stem
  std::string projectName{};
  Target target = Target::allSuites();
  std::optional<std::map<std::string, std::string>> params{};  // parameter names without "$"
  // Absent: follow the project's own build setting. False differs from absent.
  std::optional<bool> buildFirst{};
  std::optional<std::string> targetPlatform{};  // "iOS" or "android"; absent: the project's current one
  std::optional<std::string> clientName{};
  base::Date createdAt{};
  std::optional<std::string> simulatorUDID{};

  bool operator==(const AgentRunRequest&) const = default;

  // The run-request folder plus the id plus ".runrequest.json". Throws InvalidRequestIdError
  // for an id that would name a file outside that folder.
  static std::filesystem::path fileURL(const std::string& requestId);

  // Ensures the folder, then replaces the file of `requestId` atomically. Throws
  // InvalidRequestIdError, EncodingError or base::FileError.
  void write() const;
  // The record in `file`, or nothing when it cannot be read or decoded. The stored schema
  // version is not compared; unknown keys are ignored.
  static std::optional<AgentRunRequest> read(const std::filesystem::path& file);

  nlohmann::json toJson() const;
  static AgentRunRequest fromJson(const nlohmann::json& json, const std::string& codingPath);
};

}  // namespace quarnel::core
