/*
 * Converts template records to compact JSON text and back. Decoding first parses the text and then
 * reads it field by field, passing a path along so that an error can name the place in the
 * document. Encoding builds the JSON object and dumps it. Both directions must use the same keys,
 * and empty optional fields are left out when written and stay empty when read.
 */
#include "app/templates/user_defined_template.hpp"

#include <chrono>
#include <cmath>
#include <numeric>

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::templates {

namespace wire = core::wire;
using Json = nlohmann::json;

UserDefinedTemplate templateFromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  UserDefinedTemplate read;
  read.id = wire::get<base::Uuid>(json, "id", path);
  read.name = wire::get<std::string>(json, "name", path);
  const Json& steps = wire::get<Json>(json, "toolboxItems", path);
  std::string stepsPath = wire::childPath(path, "toolboxItems");
  // Checked before the loop because size() also answers for other kinds: null gives 0 and would
  // pass as an empty list, and an object with two keys would enter the loop and fail on the index.
  if (!steps.is_array()) wire::typeMismatch(stepsPath, "Array");
  for (std::size_t i = 0; i < steps.size(); ++i)
    read.toolboxItems.push_back(model::ToolboxItem::fromJson(steps[i], wire::indexPath(stepsPath, i)));
  read.extractedParameters = wire::get<std::vector<std::string>>(json, "extractedParameters", path);
  const Json& color = wire::get<Json>(json, "color", path);
  read.color = model::CodableColor::fromJson(color, wire::childPath(path, "color"));
  read.createdAt = dateFromReferenceSeconds(wire::get<double>(json, "createdAt", path));
  read.updatedAt = dateFromReferenceSeconds(wire::get<double>(json, "updatedAt", path));
  // These four keys may be missing. A push later reads an empty repeat setting as false and an
  // empty limit as the default.
  read.sourceProjectId = wire::getOptional<base::Uuid>(json, "sourceProjectId", path);
  read.sourceProjectName = wire::getOptional<std::string>(json, "sourceProjectName", path);
  read.repeatUntilLastStepPasses = wire::getOptional<bool>(json, "repeatUntilLastStepPasses", path);
  read.maxRepeatIterations = wire::getOptional<std::int64_t>(json, "maxRepeatIterations", path);
  return read;
}

Json templateToJson(const UserDefinedTemplate& record) {
  // Starts as an explicit array so that a template without steps is written as [] and not null,
  // which the reader would refuse.
  Json steps = Json::array();
  for (const auto& step : record.toolboxItems) steps.push_back(step->toJson());
  Json json = Json::object();
  json["id"] = record.id.string();
  json["name"] = record.name;
  json["toolboxItems"] = std::move(steps);
  json["extractedParameters"] = record.extractedParameters;
  json["color"] = record.color.toJson();
  json["createdAt"] = secondsSinceReferenceDate(record.createdAt);
  json["updatedAt"] = secondsSinceReferenceDate(record.updatedAt);
  // An empty optional is omitted, not written as null.
  if (record.sourceProjectId) json["sourceProjectId"] = record.sourceProjectId->string();
  if (record.sourceProjectName) json["sourceProjectName"] = *record.sourceProjectName;
  if (record.repeatUntilLastStepPasses) json["repeatUntilLastStepPasses"] = *record.repeatUntilLastStepPasses;
  if (record.maxRepeatIterations) json["maxRepeatIterations"] = *record.maxRepeatIterations;
  return json;
}

// The JSON library keeps object keys sorted, so the order of the assignments above does not affect
// the text and equal records encode equally. Dumping throws if a string is not valid UTF-8.
std::string encodeTemplate(const UserDefinedTemplate& record) { return templateToJson(record).dump(); }

// Parsing without exceptions turns bad syntax or empty input into a discarded value, reported here
// as a DecodingError. Text such as {"hello":1} parses and fails later, at the missing "id".
UserDefinedTemplate decodeTemplate(std::string_view bytes) {
  Json json = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw core::DecodingError("The data couldn't be read because it isn't in the correct format.");
  return templateFromJson(json);
}

}  // namespace quarnel::templates
