// The stored form of one AI request's usage: the cost files keep it, and the run records that
// hold usages read it back key by key. JSON stays behind the forward declaration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/inference/usage_booking.hpp"

namespace quarnel::inference {

// "GPT", "Gemini", "Claude", "Bedrock".
std::string_view providerText(CostAIProvider provider);
// Exact, case included: "gpt" is no provider.
std::optional<CostAIProvider> providerFromText(std::string_view text);

// The case name: "textCompletion", ...
std::string_view requestTypeText(AIRequestType type);
std::optional<AIRequestType> requestTypeFromText(std::string_view text);

// An object keyed by the field names; an absent prompt type or credit figure leaves its key out.
nlohmann::json toJson(const AITokenUsage& usage);
// Throws core::DecodingError naming `codingPath` when a required key is missing or of the wrong
// kind, a date is not whole-second ISO 8601, or a provider or request type is unknown.
AITokenUsage aiTokenUsageFromJson(const nlohmann::json& json, const std::string& codingPath);

}  // namespace quarnel::inference
