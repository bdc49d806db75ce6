#include "app/costs/cost_records.hpp"

#include <nlohmann/json.hpp>

#include "app/inference/usage_coding.hpp"
#include "base/json_text.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::costs {

namespace {

std::string pathOf(const std::string& codingPath, std::string_view key) {
  return codingPath.empty() ? std::string(key) : codingPath + "." + std::string(key);
}

[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected) {
  throw core::DecodingError(path, "Expected to decode " + std::string(expected));
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
  if (!object.is_object()) typeMismatch(codingPath, "Dictionary<String, Any>");
  auto found = object.find(key);
  if (found == object.end())
    throw core::DecodingError(pathOf(codingPath, key), "No value associated with key \"" + std::string(key) + "\"");
  return *found;
}

const nlohmann::json* optionalValue(const nlohmann::json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string asString(const nlohmann::json& value, const std::string& path) {
  if (!value.is_string()) typeMismatch(path, "String");
  return value.get<std::string>();
}

base::Uuid asUuid(const nlohmann::json& value, const std::string& path) {
  auto uuid = base::Uuid::parse(asString(value, path));
  if (!uuid) throw core::DecodingError(path, "Attempted to decode UUID from invalid UUID string.");
  return *uuid;
}

const nlohmann::json& arrayAt(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
  const auto& value = required(object, key, codingPath);
  if (!value.is_array()) typeMismatch(pathOf(codingPath, key), "Array<Any>");
  return value;
}

std::string indexPath(const std::string& path, std::size_t index) {
  return path + ".Index " + std::to_string(index);
}

}  // namespace

double InteractionCostRecord::totalCredits() const {
  double total = 0;
  for (const auto& usage : requests) total += usage.actualCreditsUsed.value_or(0.0);
  return total;
}

double TestRunCostRecord::totalCredits() const {
  double total = 0;
  for (const auto& record : interactionCosts) total += record.totalCredits();
  return total;
}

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
  nlohmann::json json = {
      {"id", record.id.string()},
      {"interactionType", record.interactionType},
      {"interactionTitle", record.interactionTitle},
      {"requests", std::move(requests)},
  };
  if (record.originatingToolboxItemId) json["originatingToolboxItemId"] = record.originatingToolboxItemId->string();
  if (record.originatingStepIndex) json["originatingStepIndex"] = *record.originatingStepIndex;
  return json;
}

nlohmann::json toJson(const TestRunCostRecord& record) {
  nlohmann::json costs = nlohmann::json::array();
  for (const auto& interaction : record.interactionCosts) costs.push_back(toJson(interaction));
  return {
      {"id", record.id.string()},
      {"testId", record.testId.string()},
      {"testName", record.testName},
      {"timestamp", base::formatIso8601(record.timestamp)},
      {"interactionCosts", std::move(costs)},
      {"isNested", record.isNested},
  };
}

InteractionCostRecord interactionCostRecordFromJson(const nlohmann::json& json, const std::string& codingPath) {
  InteractionCostRecord record;
  record.id = asUuid(required(json, "id", codingPath), pathOf(codingPath, "id"));
  record.interactionType = asString(required(json, "interactionType", codingPath), pathOf(codingPath, "interactionType"));
  record.interactionTitle =
      asString(required(json, "interactionTitle", codingPath), pathOf(codingPath, "interactionTitle"));
  const auto& requests = arrayAt(json, "requests", codingPath);
  const std::string requestsPath = pathOf(codingPath, "requests");
  for (std::size_t i = 0; i < requests.size(); ++i)
    record.requests.push_back(inference::aiTokenUsageFromJson(requests[i], indexPath(requestsPath, i)));
  if (const auto* origin = optionalValue(json, "originatingToolboxItemId"))
    record.originatingToolboxItemId = asUuid(*origin, pathOf(codingPath, "originatingToolboxItemId"));
  if (const auto* index = optionalValue(json, "originatingStepIndex")) {
    if (!index->is_number_integer()) typeMismatch(pathOf(codingPath, "originatingStepIndex"), "Int64");
    record.originatingStepIndex = index->get<std::int64_t>();
  }
  return record;
}

TestRunCostRecord testRunCostRecordFromJson(const nlohmann::json& json, const std::string& codingPath) {
  TestRunCostRecord record;
  record.id = asUuid(required(json, "id", codingPath), pathOf(codingPath, "id"));
  record.testId = asUuid(required(json, "testId", codingPath), pathOf(codingPath, "testId"));
  record.testName = asString(required(json, "testName", codingPath), pathOf(codingPath, "testName"));
  auto timestamp = base::parseIso8601(asString(required(json, "timestamp", codingPath), pathOf(codingPath, "timestamp")));
  if (!timestamp)
    throw core::DecodingError(pathOf(codingPath, "timestamp"), "Expected date string to be ISO8601-formatted.");
  record.timestamp = *timestamp;
  const auto& costs = arrayAt(json, "interactionCosts", codingPath);
  const std::string costsPath = pathOf(codingPath, "interactionCosts");
  for (std::size_t i = 0; i < costs.size(); ++i)
    record.interactionCosts.push_back(interactionCostRecordFromJson(costs[i], indexPath(costsPath, i)));
  // Records written before nesting was tracked have no flag: they were top-level runs.
  if (const auto* nested = optionalValue(json, "isNested")) {
    if (!nested->is_boolean()) typeMismatch(pathOf(codingPath, "isNested"), "Bool");
    record.isNested = nested->get<bool>();
  }
  return record;
}

std::string encodeRunsFile(const std::vector<TestRunCostRecord>& records) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& record : records) array.push_back(toJson(record));
  return base::writeJson(array, {.pretty = true, .escapeSlashes = true});
}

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
