// The result envelope: the one file through which the application answers an agent's request
// (a run, an import, an exploration, a library action). It is progressive: every change of the
// request's state rewrites the whole file, so a reader that polls it always sees the latest
// complete state. The last write wins; nothing guards the file but the atomic replace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"
#include "core/enum_cases.hpp"
#include "core/validation_issue.hpp"

namespace quarnel::core {

#define QUARNEL_AGENT_RUN_STATUS_CASES(X)                                                                \
  X(received) X(queued) X(validating) X(importFailed) X(building) X(buildFailed) X(running) X(authoring) \
  X(imported) X(authored) X(extracted) X(deleted) X(passed) X(failed) X(warning) X(cancelled) X(blocked) X(error)
QUARNEL_DECLARE_ENUM(AgentRunStatus, QUARNEL_AGENT_RUN_STATUS_CASES)

// "importFailed", "buildFailed" and every status from "imported" on.
bool isTerminal(AgentRunStatus status);

// The envelope. Immutable once built: `terminal` follows the status it was built with, and the
// authored-test pair is filled from each other. A read record keeps what the file says, even a
// `terminal` that contradicts its status or a status outside the known names.
class AgentRunResult {
 public:
  using Status = AgentRunStatus;
  static constexpr std::int64_t currentSchemaVersion = 3;

  // The nested records store their fields as given; build them in field order.
  struct Progress {
    std::int64_t currentStep = 0;  // 1-based
    std::int64_t totalSteps = 0;
    std::optional<std::string> lastStepTitle{};
    std::optional<std::string> lastStepStatus{};  // the writers put "running"

    bool operator==(const Progress&) const = default;
    nlohmann::json toJson() const;
    static Progress fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct BlockedInfo {
    std::string code{};  // one of the blocked codes (result_envelope_texts.hpp)
    std::string message{};
    std::optional<std::string> url{};  // where the agent or the user acts (a sign-in or billing page)

    bool operator==(const BlockedInfo&) const = default;
    nlohmann::json toJson() const;
    static BlockedInfo fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct Step {
    std::int64_t index = 0;
    std::string title{};
    std::string description{};
    std::string status{};  // "passed", "failed", "skipped" or "healed"
    std::optional<std::string> failureReason{};
    bool healedByAI = false;  // always written
    std::optional<double> durationSeconds{};

    bool operator==(const Step&) const = default;
    nlohmann::json toJson() const;
    // Older writers put the reason under "errorMessage": it is read when "failureReason" is
    // missing or null, and never written. A missing "healedByAI" reads as false.
    static Step fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct TraceInfo {
    std::string artifactsDir{};  // absolute folder of the capture session
    std::optional<std::int64_t> failedStepIndex{};
    std::optional<std::int64_t> lastStepIndex{};

    bool operator==(const TraceInfo&) const = default;
    nlohmann::json toJson() const;
    static TraceInfo fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct TestResult {
    std::string testId{};  // upper-case hyphenated UUID
    std::string testName{};
    std::string status{};  // "passed", "failed", "warning" or "cancelled"
    double durationSeconds = 0;
    std::vector<Step> steps{};
    std::optional<TraceInfo> trace{};

    bool operator==(const TestResult&) const = default;
    nlohmann::json toJson() const;
    static TestResult fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct Summary {
    std::int64_t testsRun = 0;
    std::int64_t testsPassed = 0;
    double durationSeconds = 0;  // the sum of the tests' durations, not wall-clock time

    bool operator==(const Summary&) const = default;
    nlohmann::json toJson() const;
    static Summary fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct AppIdentity {
    std::string bundleId{};
    std::optional<std::string> version{};
    std::optional<std::string> build{};

    bool operator==(const AppIdentity&) const = default;
    nlohmann::json toJson() const;
    static AppIdentity fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct AuthoredTestInfo {
    std::string testId{};
    std::string testName{};
    std::int64_t stepCount = 0;
    std::optional<double> completionPercent{};

    bool operator==(const AuthoredTestInfo&) const = default;
    nlohmann::json toJson() const;
    static AuthoredTestInfo fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  struct UdiInfo {
    std::string udiId{};
    std::string name{};
    std::int64_t stepCount = 0;
    std::optional<std::vector<std::string>> parameterNames{};

    bool operator==(const UdiInfo&) const = default;
    nlohmann::json toJson() const;
    static UdiInfo fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  // What a writer builds an envelope from, in the envelope's field order; leave out what is
  // unknown. `terminal` is no field here: it follows `status`.
  struct Fields {
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string requestId{};
    std::string source{};  // "run_test", "create_test", "explore_flow" or "extract_udi"
    Status status = Status::received;
    base::Date updatedAt{};
    std::optional<std::string> projectName{};
    std::optional<std::string> platform{};  // "iOS" or "android"
    std::optional<std::string> message{};
    std::optional<Progress> progress{};
    std::optional<std::int64_t> queuePosition{};
    std::optional<BlockedInfo> blocked{};
    std::optional<std::vector<ValidationIssue>> validationIssues{};
    std::optional<std::vector<TestResult>> tests{};
    std::optional<Summary> summary{};
    std::optional<AppIdentity> appUnderTest{};
    std::optional<double> creditsSpent{};
    std::optional<TraceInfo> trace{};
    std::optional<AuthoredTestInfo> authoredTest{};
    std::optional<std::vector<AuthoredTestInfo>> authoredTests{};
    std::optional<UdiInfo> udi{};
  };

  explicit AgentRunResult(Fields fields);

  std::int64_t schemaVersion() const { return schemaVersion_; }
  const std::string& requestId() const { return requestId_; }
  const std::string& source() const { return source_; }
  // The stored raw string; a read file may hold one outside the known names.
  const std::string& status() const { return status_; }
  // The status as a case, or nothing for a string outside the known names.
  std::optional<Status> statusValue() const { return fromRawValue<Status>(status_); }
  bool terminal() const { return terminal_; }
  base::Date updatedAt() const { return updatedAt_; }
  const std::optional<std::string>& projectName() const { return projectName_; }
  const std::optional<std::string>& platform() const { return platform_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<Progress>& progress() const { return progress_; }
  const std::optional<std::int64_t>& queuePosition() const { return queuePosition_; }
  const std::optional<BlockedInfo>& blocked() const { return blocked_; }
  const std::optional<std::vector<ValidationIssue>>& validationIssues() const { return validationIssues_; }
  const std::optional<std::vector<TestResult>>& tests() const { return tests_; }
  const std::optional<Summary>& summary() const { return summary_; }
  const std::optional<AppIdentity>& appUnderTest() const { return appUnderTest_; }
  const std::optional<double>& creditsSpent() const { return creditsSpent_; }
  const std::optional<TraceInfo>& trace() const { return trace_; }
  const std::optional<AuthoredTestInfo>& authoredTest() const { return authoredTest_; }
  const std::optional<std::vector<AuthoredTestInfo>>& authoredTests() const { return authoredTests_; }
  const std::optional<UdiInfo>& udi() const { return udi_; }

  // The envelope of `requestId`: the results folder plus the id, unchanged, plus ".json".
  // Agents choose request ids, so one that is not a plain file-name stem (empty, "." or "..",
  // or holding "/", "\" or a NUL) throws InvalidRequestIdError (core/run_request.hpp), the
  // same rule as for the request files.
  static std::filesystem::path fileURL(const std::string& requestId);

  // Throws EncodingError only for a validation suggestion that JSON cannot carry; a double
  // that is not finite passes here and fails in `encode`.
  nlohmann::json toJson() const;
  // Throws DecodingError for a missing or ill-typed required key, here or in a nested record.
  // The stored schema version is not compared; unknown keys are ignored.
  static AgentRunResult fromJson(const nlohmann::json& json, const std::string& codingPath = "");

  // The file's bytes (compact, sorted keys, plain slashes, whole-second dates), and back.
  // `encode` throws EncodingError for a double that is not finite; `decode` throws
  // DecodingError for malformed text and as `fromJson` does.
  std::string encode() const;
  static AgentRunResult decode(std::string_view text);

  // Ensures the results folder and replaces `fileURL(requestId())` atomically. Throws
  // InvalidRequestIdError, EncodingError or base::FileError.
  void write() const;
  // Replaces `file` atomically with this envelope; the folder must exist. For rewriting a
  // file found on disk in place.
  void writeTo(const std::filesystem::path& file) const;
  // The envelope in `file`, or nothing when it cannot be read or decoded. Never throws.
  static std::optional<AgentRunResult> read(const std::filesystem::path& file);

 private:
  AgentRunResult() = default;

  std::int64_t schemaVersion_ = currentSchemaVersion;
  std::string requestId_;
  std::string source_;
  std::string status_;
  bool terminal_ = false;
  base::Date updatedAt_{};
  std::optional<std::string> projectName_;
  std::optional<std::string> platform_;
  std::optional<std::string> message_;
  std::optional<Progress> progress_;
  std::optional<std::int64_t> queuePosition_;
  std::optional<BlockedInfo> blocked_;
  std::optional<std::vector<ValidationIssue>> validationIssues_;
  std::optional<std::vector<TestResult>> tests_;
  std::optional<Summary> summary_;
  std::optional<AppIdentity> appUnderTest_;
  std::optional<double> creditsSpent_;
  std::optional<TraceInfo> trace_;
  std::optional<AuthoredTestInfo> authoredTest_;
  std::optional<std::vector<AuthoredTestInfo>> authoredTests_;
  std::optional<UdiInfo> udi_;
};

}  // namespace quarnel::core
