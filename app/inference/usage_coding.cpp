#include "app/inference/usage_coding.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/inference/cost_file_wording.hpp"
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
  using namespace cost_file;
  cost_file::requireObject(json, codingPath);  // named: the answers' reader of that name may be in scope too
  AITokenUsage usage;
  usage.id = uuidFrom(required<std::string>(json, "id", codingPath), childPath(codingPath, "id"));
  usage.timestamp = dateFrom(required<std::string>(json, "timestamp", codingPath), childPath(codingPath, "timestamp"));
  usage.model = required<std::string>(json, "model", codingPath);
  auto providerName = required<std::string>(json, "provider", codingPath);
  auto provider = providerFromText(providerName);
  if (!provider)
    throw core::DecodingError(childPath(codingPath, "provider"),
                              "Cannot initialize CostAIProvider from invalid String value " + providerName);
  usage.provider = *provider;
  auto typeName = required<std::string>(json, "requestType", codingPath);
  auto type = requestTypeFromText(typeName);
  if (!type)
    throw core::DecodingError(childPath(codingPath, "requestType"),
                              "Cannot initialize AIRequestType from invalid String value " + typeName);
  usage.requestType = *type;
  usage.inputTokens = required<std::int64_t>(json, "inputTokens", codingPath);
  usage.outputTokens = required<std::int64_t>(json, "outputTokens", codingPath);
  usage.inputPricePerMillion = required<double>(json, "inputPricePerMillion", codingPath);
  usage.outputPricePerMillion = required<double>(json, "outputPricePerMillion", codingPath);
  usage.promptType = optional<std::string>(json, "promptType", codingPath);
  usage.actualCreditsUsed = optional<double>(json, "actualCreditsUsed", codingPath);
  return usage;
}

}  // namespace quarnel::inference
