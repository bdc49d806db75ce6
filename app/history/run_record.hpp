// The record every finished test run leaves: its verdict, each step's outcome, the capture
// session, suite, platform and self-healing incidents. The JSON form of "runs.json" is read by
// several parts of the application, so the coder here is the one contract for those bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"
#include "base/uuid.hpp"
#include "core/enum_cases.hpp"
#include "core/target_platform.hpp"

// Declares `quarnel::history::Enum` whose raw names are its case names and registers it with
// core's raw-name helpers (rawValue, fromRawValue). Used at file scope.
#define QUARNEL_HISTORY_ENUM(Enum, CASES)                                                     \
  namespace quarnel::history {                                                                \
  enum class Enum { CASES(QUARNEL_ENUM_CASE) };                                               \
  }                                                                                           \
  namespace quarnel::core {                                                                   \
  template <>                                                                                 \
  struct EnumCases<history::Enum> {                                                           \
    using Type = history::Enum;                                                               \
    static constexpr std::array cases{CASES(QUARNEL_ENUM_QUALIFIED)};                         \
    static constexpr std::array<std::string_view, cases.size()> names{CASES(QUARNEL_ENUM_NAME)}; \
  };                                                                                          \
  }

// The verdict of one run. The recorder never writes `warning`, but older files may hold it.
#define QUARNEL_TEST_RUN_STATUS_CASES(X) X(passed) X(failed) X(warning) X(cancelled)
QUARNEL_HISTORY_ENUM(TestRunStatus, QUARNEL_TEST_RUN_STATUS_CASES)

// The outcome of one step of one run.
#define QUARNEL_STEP_STATUS_CASES(X) X(passed) X(failed) X(skipped) X(healed)
QUARNEL_HISTORY_ENUM(StepStatus, QUARNEL_STEP_STATUS_CASES)

namespace quarnel::history {

using core::TargetPlatform;

inline std::optional<TestRunStatus> testRunStatusFromString(std::string_view text) {
  return core::fromRawValue<TestRunStatus>(text);
}
inline std::optional<StepStatus> stepStatusFromString(std::string_view text) {
  return core::fromRawValue<StepStatus>(text);
}

// Failure reasons longer than this many characters are cut and get "…".
inline constexpr std::size_t kMaxStepErrorMessageLength = 2000;

struct StepResult {
  base::Uuid id = base::Uuid::random();
  // Depth-first position in the test: a step, its children, then its next sibling. The same
  // numbering the engine, the capture frames and the agent progress use.
  int stepIndex = 0;
  std::string stepTitle;
  std::string stepDescription;
  StepStatus status = StepStatus::skipped;
  double duration = 0;
  std::optional<std::string> errorMessage;
  bool healedByAI = false;

  bool operator==(const StepResult&) const = default;
};

// One self-healing incident as self-healing codes it. The history keeps the object whole and
// reads none of its fields, so it holds the object's compact JSON text.
struct CodedHealingIncident {
  std::string json;
  bool operator==(const CodedHealingIncident&) const = default;
};

struct TestRunRecord {
  base::Uuid id = base::Uuid::random();
  base::Uuid testId;
  std::string testName;
  base::Date timestamp;
  double duration = 0;
  TestRunStatus status = TestRunStatus::passed;
  std::vector<StepResult> stepResults;
  std::optional<base::Uuid> captureSessionId;
  std::optional<std::string> suite;
  TargetPlatform platform = TargetPlatform::iOS;
  std::vector<CodedHealingIncident> healingIncidents;
  std::optional<bool> infrastructureFailure;

  bool hasCapture() const { return captureSessionId.has_value(); }
  // Healed steps are not counted.
  int passedStepCount() const;
  bool isInfrastructureFailure() const { return infrastructureFailure.value_or(false); }

  bool operator==(const TestRunRecord&) const = default;
};

// A closed range of dates, both ends included.
struct DateRange {
  base::Date lowerBound;
  base::Date upperBound;
  bool contains(base::Date date) const { return lowerBound <= date && date <= upperBound; }
};

struct HistoryQueryOptions {
  std::optional<base::Uuid> testId;  // none: every test of the project
  int limit = 50;                    // never negative
  std::optional<TestRunStatus> status;
  std::optional<DateRange> dateRange;
  std::optional<TargetPlatform> platform;

  static HistoryQueryOptions defaults() { return {}; }
};

// The coding of one record. fromJson throws core::DecodingError for a missing required key, a
// value of the wrong kind, an unknown status or a date that is not whole-second ISO 8601.
nlohmann::json toJson(const StepResult& result);
nlohmann::json toJson(const TestRunRecord& record);
StepResult stepResultFromJson(const nlohmann::json& json, const std::string& codingPath = "");
TestRunRecord testRunRecordFromJson(const nlohmann::json& json, const std::string& codingPath = "");

// The bytes of "runs.json": the records as one array, pretty-printed with sorted keys and
// slashes escaped.
std::string encodeRunsFile(const std::vector<TestRunRecord>& records);
// Reads the array as one unit: any fault anywhere makes the whole file unreadable. Throws
// base::JsonParseError for malformed text and core::DecodingError for a record fault.
std::vector<TestRunRecord> decodeRunsFile(std::string_view bytes);

}  // namespace quarnel::history
