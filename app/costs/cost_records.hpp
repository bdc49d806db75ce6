// The cost of a test run as it is stored: one record per executed step, self-healing attempt
// or bucket of requests made outside any step, each holding the usages of its AI requests.
// Every credit figure is a sum of the credits the backend reported; tokens and prices are only
// carried along.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/inference/usage_booking.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::costs {

using inference::AIRequestType;
using inference::AITokenUsage;
using inference::CostAIProvider;

struct InteractionCostRecord {
  // A step's record carries the step's id, so it recurs across runs and within one run.
  base::Uuid id;
  std::string interactionType;
  std::string interactionTitle;
  std::vector<AITokenUsage> requests;
  // Only on self-healing records: the step whose failure started the healing.
  std::optional<base::Uuid> originatingToolboxItemId;
  std::optional<std::int64_t> originatingStepIndex;

  double totalCredits() const;
};

struct TestRunCostRecord {
  base::Uuid id;
  base::Uuid testId;
  std::string testName;
  base::Date timestamp;
  std::vector<InteractionCostRecord> interactionCosts;
  bool isNested = false;

  // Absent credit figures count as 0; an empty run costs 0.
  double totalCredits() const;
};

// The roll-up of a nested run's credits into the step that called it.
AITokenUsage nestedRunRollupUsage(double credits, base::Date now);

nlohmann::json toJson(const InteractionCostRecord& record);
nlohmann::json toJson(const TestRunCostRecord& record);
// Throw core::DecodingError naming where the fault sits.
InteractionCostRecord interactionCostRecordFromJson(const nlohmann::json& json, const std::string& codingPath);
TestRunCostRecord testRunCostRecordFromJson(const nlohmann::json& json, const std::string& codingPath);

// A test's run list: a pretty-printed JSON array, keys sorted, dates in whole seconds.
std::string encodeRunsFile(const std::vector<TestRunCostRecord>& records);
// Throws when the bytes are not an array of run records (an empty file included).
std::vector<TestRunCostRecord> decodeRunsFile(std::string_view bytes);

}  // namespace quarnel::costs
