#include "app/inference/usage_coding.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/iso8601.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::inference {

namespace {

constexpr std::array<std::pair<CostAIProvider, std::string_view>, 4> kProviders{{
    {CostAIProvider::gpt, "GPT"},
    {CostAIProvider::gemini, "Gemini"},
    {CostAIProvider::claude, "Claude"},
    {CostAIProvider::bedrock, "Bedrock"},
}};

constexpr std::array<std::pair<AIRequestType, std::string_view>, 7> kRequestTypes{{
    {AIRequestType::textCompletion, "textCompletion"},
    {AIRequestType::multimodalCompletion, "multimodalCompletion"},
    {AIRequestType::imageGeneration, "imageGeneration"},
    {AIRequestType::segmentation, "segmentation"},
    {AIRequestType::recording, "recording"},
    {AIRequestType::memoryHit, "memoryHit"},
    {AIRequestType::ocrHit, "ocrHit"},
}};

std::string pathOf(const std::string& codingPath, std::string_view key) {
  return codingPath.empty() ? std::string(key) : codingPath + "." + std::string(key);
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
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

[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected) {
  throw core::DecodingError(path, "Expected to decode " + std::string(expected));
}

std::string stringAt(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
  const auto& value = required(object, key, codingPath);
  if (!value.is_string()) typeMismatch(pathOf(codingPath, key), "String");
  return value.get<std::string>();
}

double doubleOf(const nlohmann::json& value, const std::string& path) {
  if (!value.is_number()) typeMismatch(path, "Double");
  return value.get<double>();
}

std::int64_t int64At(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
  const auto& value = required(object, key, codingPath);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number >= -9.2e18 && number <= 9.2e18 && number == static_cast<double>(static_cast<std::int64_t>(number)))
      return static_cast<std::int64_t>(number);
  }
  typeMismatch(pathOf(codingPath, key), "Int64");
}

}  // namespace

std::string_view providerText(CostAIProvider provider) {
  for (const auto& [value, text] : kProviders)
    if (value == provider) return text;
  return kProviders[0].second;
}

std::optional<CostAIProvider> providerFromText(std::string_view text) {
  for (const auto& [value, name] : kProviders)
    if (name == text) return value;
  return std::nullopt;
}

std::string_view requestTypeText(AIRequestType type) {
  for (const auto& [value, text] : kRequestTypes)
    if (value == type) return text;
  return kRequestTypes[0].second;
}

std::optional<AIRequestType> requestTypeFromText(std::string_view text) {
  for (const auto& [value, name] : kRequestTypes)
    if (name == text) return value;
  return std::nullopt;
}

nlohmann::json toJson(const AITokenUsage& usage) {
  nlohmann::json json = {
      {"id", usage.id.string()},
      {"timestamp", base::formatIso8601(usage.timestamp)},
      {"model", usage.model},
      {"provider", std::string(providerText(usage.provider))},
      {"requestType", std::string(requestTypeText(usage.requestType))},
      {"inputTokens", usage.inputTokens},
      {"outputTokens", usage.outputTokens},
      {"inputPricePerMillion", usage.inputPricePerMillion},
      {"outputPricePerMillion", usage.outputPricePerMillion},
  };
  if (usage.promptType) json["promptType"] = *usage.promptType;
  if (usage.actualCreditsUsed) json["actualCreditsUsed"] = *usage.actualCreditsUsed;
  return json;
}

AITokenUsage aiTokenUsageFromJson(const nlohmann::json& json, const std::string& codingPath) {
  if (!json.is_object()) typeMismatch(codingPath, "Dictionary<String, Any>");
  AITokenUsage usage;
  auto id = base::Uuid::parse(stringAt(json, "id", codingPath));
  if (!id) throw core::DecodingError(pathOf(codingPath, "id"), "Attempted to decode UUID from invalid UUID string.");
  usage.id = *id;
  auto timestamp = base::parseIso8601(stringAt(json, "timestamp", codingPath));
  if (!timestamp)
    throw core::DecodingError(pathOf(codingPath, "timestamp"), "Expected date string to be ISO8601-formatted.");
  usage.timestamp = *timestamp;
  usage.model = stringAt(json, "model", codingPath);
  auto providerName = stringAt(json, "provider", codingPath);
  auto provider = providerFromText(providerName);
  if (!provider)
    throw core::DecodingError(pathOf(codingPath, "provider"),
                              "Cannot initialize CostAIProvider from invalid String value " + providerName);
  usage.provider = *provider;
  auto typeName = stringAt(json, "requestType", codingPath);
  auto type = requestTypeFromText(typeName);
  if (!type)
    throw core::DecodingError(pathOf(codingPath, "requestType"),
                              "Cannot initialize AIRequestType from invalid String value " + typeName);
  usage.requestType = *type;
  usage.inputTokens = int64At(json, "inputTokens", codingPath);
  usage.outputTokens = int64At(json, "outputTokens", codingPath);
  usage.inputPricePerMillion =
      doubleOf(required(json, "inputPricePerMillion", codingPath), pathOf(codingPath, "inputPricePerMillion"));
  usage.outputPricePerMillion =
      doubleOf(required(json, "outputPricePerMillion", codingPath), pathOf(codingPath, "outputPricePerMillion"));
  if (const auto* prompt = optionalValue(json, "promptType")) {
    if (!prompt->is_string()) typeMismatch(pathOf(codingPath, "promptType"), "String");
    usage.promptType = prompt->get<std::string>();
  }
  if (const auto* credits = optionalValue(json, "actualCreditsUsed"))
    usage.actualCreditsUsed = doubleOf(*credits, pathOf(codingPath, "actualCreditsUsed"));
  return usage;
}

}  // namespace quarnel::inference
