/*
 * Turns cost records into the JSON kept on disk and back, and adds up their credits. A run holds
 * interactions and an interaction holds usages; each level hands its children to the next
 * converter, in both directions. Reading passes a coding path down, so a fault deep inside is
 * reported with its exact place. The keys are the file format: a change on the writing side needs
 * the same change on the reading side, and stored files still carry the old key.
 */
#include "app/costs/cost_records.hpp"

#include <nlohmann/json.hpp>

#include "app/inference/cost_file_wording.hpp"
#include "app/inference/usage_coding.hpp"
#include "base/json_text.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::costs {

namespace {

using namespace inference::cost_file;

// Returns a reference, not a copy, so the parsed object has to outlive the loop over the array.
const nlohmann::json& arrayAt(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
  const auto& value = requiredMember(object, key, codingPath);
  if (!value.is_array()) typeMismatch(childPath(codingPath, key), "Array<Any>");
  return value;
}

// Index 0 under "requests" gives "requests.Index 0". The dot is written even for an empty path,
// which is why decodeRunsFile builds its top-level "Index 0" itself.
std::string indexPath(const std::string& path, std::size_t index) {
  return path + ".Index " + std::to_string(index);
}

}  // namespace

// An unreported figure adds 0: usages of 1.5 and none total 1.5.
double InteractionCostRecord::totalCredits() const {
  double total = 0;
  for (const auto& usage : requests) total += usage.actualCreditsUsed.value_or(0.0);
  return total;
}

// A nested run's credits are already in here through the roll-up usage of the step that called it.
double TestRunCostRecord::totalCredits() const {
  double total = 0;
  for (const auto& record : interactionCosts) total += record.totalCredits();
  return total;
}

// The credits go into actualCreditsUsed, the one field totalCredits reads, so the calling step
// grows by exactly this amount. Provider and request type are fixed whatever the nested run used;
// the model and prompt type texts mark the entry as a roll-up.
AITokenUsage nestedRunRollupUsage(double credits, base::Date now) {
  AITokenUsage usage;
  usage.id = base::Uuid::random();
  usage.timestamp = now;
  usage.model = "nested-run-rollup";
  usage.provider = CostAIProvider::gpt;
  usage.requestType = AIRequestType::textCompletion;
  usage.promptType = "runTestRollup";
  usage.actualCreditsUsed = credits;
  return usage;
}

nlohmann::json toJson(const InteractionCostRecord& record) {
  nlohmann::json requests = nlohmann::json::array();
  for (const auto& usage : record.requests) requests.push_back(inference::toJson(usage));
  // nlohmann takes a braced list of pairs that start with a string as an object, so each entry
  // needs its text key first.
  nlohmann::json json = {
      {"id", record.id.string()},
      {"interactionType", record.interactionType},
      {"interactionTitle", record.interactionTitle},
      {"requests", std::move(requests)},
  };
  // An absent value leaves its key out instead of writing null, and the reader takes a missing key
  // as absent.
  if (record.originatingToolboxItemId) json["originatingToolboxItemId"] = record.originatingToolboxItemId->string();
  if (record.originatingStepIndex) json["originatingStepIndex"] = *record.originatingStepIndex;
  return json;
}

nlohmann::json toJson(const TestRunCostRecord& record) {
  nlohmann::json costs = nlohmann::json::array();
  for (const auto& interaction : record.interactionCosts) costs.push_back(toJson(interaction));
  // isNested is written even when false, so an older record gains the flag once it is stored
  // again.
  return {
      {"id", record.id.string()},
      {"testId", record.testId.string()},
      {"testName", record.testName},
      {"timestamp", base::formatIso8601(record.timestamp)},
      {"interactionCosts", std::move(costs)},
      {"isNested", record.isNested},
  };
}

// Fields are read in order and the first fault throws, so a record with several faults reports the
// earliest one here.
InteractionCostRecord interactionCostRecordFromJson(const nlohmann::json& json, const std::string& codingPath) {
  requireObject(json, codingPath);
  InteractionCostRecord record;
  record.id = uuidFrom(required<std::string>(json, "id", codingPath), childPath(codingPath, "id"));
  record.interactionType = required<std::string>(json, "interactionType", codingPath);
  record.interactionTitle = required<std::string>(json, "interactionTitle", codingPath);
  // The array is required even for a step without requests, which is written as an empty array.
  const auto& requests = arrayAt(json, "requests", codingPath);
  const std::string requestsPath = childPath(codingPath, "requests");
  for (std::size_t i = 0; i < requests.size(); ++i)
    record.requests.push_back(inference::aiTokenUsageFromJson(requests[i], indexPath(requestsPath, i)));
  // The id may be missing, but if present it must parse as a UUID.
  if (auto origin = optional<std::string>(json, "originatingToolboxItemId", codingPath))
    record.originatingToolboxItemId = uuidFrom(*origin, childPath(codingPath, "originatingToolboxItemId"));
  record.originatingStepIndex = optional<std::int64_t>(json, "originatingStepIndex", codingPath);
  return record;
}

// The path grows with depth: for the second run of a file, a fault in its first interaction's
// title is reported at "Index 1.interactionCosts.Index 0.interactionTitle".
TestRunCostRecord testRunCostRecordFromJson(const nlohmann::json& json, const std::string& codingPath) {
  requireObject(json, codingPath);
  TestRunCostRecord record;
  record.id = uuidFrom(required<std::string>(json, "id", codingPath), childPath(codingPath, "id"));
  record.testId = uuidFrom(required<std::string>(json, "testId", codingPath), childPath(codingPath, "testId"));
  record.testName = required<std::string>(json, "testName", codingPath);
  record.timestamp = dateFrom(required<std::string>(json, "timestamp", codingPath), childPath(codingPath, "timestamp"));
  const auto& costs = arrayAt(json, "interactionCosts", codingPath);
  const std::string costsPath = childPath(codingPath, "interactionCosts");
  for (std::size_t i = 0; i < costs.size(); ++i)
    record.interactionCosts.push_back(interactionCostRecordFromJson(costs[i], indexPath(costsPath, i)));
  // Records written before nesting was tracked have no flag: they were top-level runs.
  record.isNested = optional<bool>(json, "isNested", codingPath).value_or(false);
  return record;
}

std::string encodeRunsFile(const std::vector<TestRunCostRecord>& records) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& record : records) array.push_back(toJson(record));
  return base::writeJson(array, {.pretty = true, .escapeSlashes = true});
}

// The list is returned whole or not at all: a fault in the last record also gives up those already
// decoded.
std::vector<TestRunCostRecord> decodeRunsFile(std::string_view bytes) {
  nlohmann::json json = base::parseJson(bytes);
  if (!json.is_array()) typeMismatch("", "Array<Any>");
  std::vector<TestRunCostRecord> records;
  records.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i)
    records.push_back(testRunCostRecordFromJson(json[i], "Index " + std::to_string(i)));
  return records;
}

}  // namespace quarnel::costs
