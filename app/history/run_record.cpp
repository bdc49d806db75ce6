/*
 * Converts run records to and from the JSON of the runs file. Encoding goes from the list through
 * each record to its steps; decoding walks the same shape back and hands down a coding path, so
 * that an error can name the place of the bad value. The first fault throws out of the whole
 * decode, with no partial list returned. The keys written by the toJson functions and those read
 * by the fromJson ones must stay the same.
 */
#include "app/history/run_record.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/healing/healing_records.hpp"
#include "app/history/stored_json_fields.hpp"
#include "base/json_text.hpp"

namespace quarnel::history {

using namespace stored_json;

int TestRunRecord::passedStepCount() const {
  // Only the exact status counts: steps that passed, healed and failed give 1.
  return static_cast<int>(std::count_if(stepResults.begin(), stepResults.end(),
                                        [](const StepResult& step) { return step.status == StepStatus::passed; }));
}

nlohmann::json toJson(const StepResult& result) {
  // nlohmann turns a braced list of pairs that each start with a string into an object, so every
  // entry here needs its key first.
  nlohmann::json json = {
      {"id", result.id.string()},
      {"stepIndex", result.stepIndex},
      {"stepTitle", result.stepTitle},
      {"stepDescription", result.stepDescription},
      {"status", core::rawValue(result.status)},
      {"duration", result.duration},
      {"healedByAI", result.healedByAI},
  };
  // An unset message leaves the key out, and the decoder then leaves the field empty.
  if (result.errorMessage) json["errorMessage"] = *result.errorMessage;
  return json;
}

nlohmann::json toJson(const TestRunRecord& record) {
  // Starts as an explicit array because a default-constructed json value is null: a run without
  // steps would otherwise be written as null instead of [].
  nlohmann::json steps = nlohmann::json::array();
  for (const auto& step : record.stepResults) steps.push_back(toJson(step));
  nlohmann::json incidents = nlohmann::json::array();
  // The incident is held as JSON text, so it is parsed to be nested as an object; pushed as it is,
  // it would end up as one quoted string. Text that does not parse makes the encoding throw.
  for (const auto& incident : record.healingIncidents) incidents.push_back(base::parseJson(incident.json));
  nlohmann::json json = {
      {"id", record.id.string()},
      {"testId", record.testId.string()},
      {"testName", record.testName},
      {"timestamp", base::formatIso8601(record.timestamp)},
      {"duration", record.duration},
      {"status", core::rawValue(record.status)},
      {"stepResults", std::move(steps)},
      {"platform", core::storedString(record.platform)},
      {"healingIncidents", std::move(incidents)},
  };
  if (record.captureSessionId) json["captureSessionId"] = record.captureSessionId->string();
  if (record.suite) json["suite"] = *record.suite;
  if (record.infrastructureFailure) json["infrastructureFailure"] = *record.infrastructureFailure;
  return json;
}

namespace {

// Runs before any key is looked up, so a number or an array in place of a record is refused under
// its own path and not as a missing key.
void requireObject(const nlohmann::json& json, const std::string& codingPath) {
  if (!json.is_object()) typeMismatch(codingPath, "Dictionary<String, Any>");
}

// Fails in two distinct ways: asString refuses a value that is not a string, and the throw below
// refuses a string that is not one of E's raw names. "warning" is accepted for TestRunStatus,
// while "healed" is accepted only for StepStatus.
template <class E>
E enumValue(const nlohmann::json& value, const std::string& path) {
  auto text = asString(value, path);
  auto parsed = core::fromRawValue<E>(text);
  if (!parsed) throw core::DecodingError(path, "Cannot initialize from invalid String value " + text);
  return *parsed;
}

// Returns a reference into the document, so the elements are not copied and the result is valid
// only as long as the JSON passed in.
const nlohmann::json& arrayValue(const nlohmann::json& value, const std::string& path) {
  if (!value.is_array()) typeMismatch(path, "Array<Any>");
  return value;
}

}  // namespace

StepResult stepResultFromJson(const nlohmann::json& json, const std::string& codingPath) {
  requireObject(json, codingPath);
  auto field = [&](std::string_view key) { return pathOf(codingPath, key); };
  StepResult result;
  result.id = asUuid(required(json, "id", codingPath), field("id"));
  result.stepIndex = asInt(required(json, "stepIndex", codingPath), field("stepIndex"));
  result.stepTitle = asString(required(json, "stepTitle", codingPath), field("stepTitle"));
  result.stepDescription = asString(required(json, "stepDescription", codingPath), field("stepDescription"));
  result.status = enumValue<StepStatus>(required(json, "status", codingPath), field("status"));
  // From here on a key may be absent and the member's default stands: duration 0, no message, not
  // healed by AI. The keys above must be present.
  if (auto* value = optionalValue(json, "duration")) result.duration = asDouble(*value, field("duration"));
  if (auto* value = optionalValue(json, "errorMessage")) result.errorMessage = asString(*value, field("errorMessage"));
  if (auto* value = optionalValue(json, "healedByAI")) result.healedByAI = asBool(*value, field("healedByAI"));
  return result;
}

TestRunRecord testRunRecordFromJson(const nlohmann::json& json, const std::string& codingPath) {
  requireObject(json, codingPath);
  auto field = [&](std::string_view key) { return pathOf(codingPath, key); };
  TestRunRecord record;
  record.id = asUuid(required(json, "id", codingPath), field("id"));
  record.testId = asUuid(required(json, "testId", codingPath), field("testId"));
  record.testName = asString(required(json, "testName", codingPath), field("testName"));
  record.timestamp = asDate(required(json, "timestamp", codingPath), field("timestamp"));
  record.duration = asDouble(required(json, "duration", codingPath), field("duration"));
  record.status = enumValue<TestRunStatus>(required(json, "status", codingPath), field("status"));
  // A record without this key keeps an empty step list. Each step gets its position in its path,
  // so a fault in the second step is reported under a path with "[1]" in it.
  if (auto* value = optionalValue(json, "stepResults")) {
    const auto& steps = arrayValue(*value, field("stepResults"));
    for (std::size_t i = 0; i < steps.size(); ++i)
      record.stepResults.push_back(stepResultFromJson(steps[i], field("stepResults") + "[" + std::to_string(i) + "]"));
  }
  if (auto* value = optionalValue(json, "captureSessionId"))
    record.captureSessionId = asUuid(*value, field("captureSessionId"));
  if (auto* value = optionalValue(json, "suite")) record.suite = asString(*value, field("suite"));
  // The platform is written with core::storedString, so it is read by the matching parser and not
  // by enumValue. An absent key leaves the default, iOS, but an unknown name is an error and does
  // not fall back to it.
  if (auto* value = optionalValue(json, "platform")) {
    auto text = asString(*value, field("platform"));
    auto platform = core::targetPlatformFromStoredString(text);
    if (!platform) throw core::DecodingError(field("platform"), "Cannot initialize TargetPlatform from invalid String value " + text);
    record.platform = *platform;
  }
  if (auto* value = optionalValue(json, "healingIncidents")) {
    const auto& incidents = arrayValue(*value, field("healingIncidents"));
    for (std::size_t i = 0; i < incidents.size(); ++i) {
      // Each is self-healing's own record, decoded as the rest of the file is: one that lacks a
      // required key or holds a wrong kind makes the whole file unreadable. What is kept is the
      // record as it decoded, so keys it does not know are not written back.
      const std::string path = field("healingIncidents") + "[" + std::to_string(i) + "]";
      requireObject(incidents[i], path);
      healing::SelfHealingIncidentRecord incident;
      // The incident's decoder is not given the path, so its error is thrown again with the
      // incident's position, and the original text becomes the description.
      try {
        incident = healing::SelfHealingIncidentRecord::fromJson(incidents[i]);
      } catch (const core::DecodingError& error) {
        throw core::DecodingError(path, error.what());
      }
      record.healingIncidents.push_back({base::writeJson(incident.toJson())});
    }
  }
  // Absent stays distinct from false: a record read without the key is also written back without
  // it.
  if (auto* value = optionalValue(json, "infrastructureFailure"))
    record.infrastructureFailure = asBool(*value, field("infrastructureFailure"));
  return record;
}

std::string encodeRunsFile(const std::vector<TestRunRecord>& records) {
  // With no records this stays an empty array, which decodeRunsFile reads back as an empty list.
  nlohmann::json array = nlohmann::json::array();
  for (const auto& record : records) array.push_back(toJson(record));
  return base::writeJson(array, {.pretty = true, .escapeSlashes = true});
}

std::vector<TestRunRecord> decodeRunsFile(std::string_view bytes) {
  nlohmann::json json = base::parseJson(bytes);
  // Checked before the loop because null and an empty object both have size 0 and would pass for a
  // file without runs.
  if (!json.is_array()) typeMismatch("", "Array<Any>");
  std::vector<TestRunRecord> records;
  records.reserve(json.size());
  // The position starts the path of every fault below it: the fourth record is "Index 3".
  for (std::size_t i = 0; i < json.size(); ++i)
    records.push_back(testRunRecordFromJson(json[i], "Index " + std::to_string(i)));
  return records;
}

}  // namespace quarnel::history
