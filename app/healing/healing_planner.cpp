#include "app/healing/healing_planner.hpp"

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/inference_error.hpp"
#include "app/inference/inference_platform.hpp"

namespace quarnel::healing {

using nlohmann::json;

namespace {

constexpr auto kPromptType = inference::PromptType::selfHealingPlanner;

}  // namespace

HealingInferenceClient::HealingInferenceClient(std::shared_ptr<inference::InferenceClient> client)
    : client_(std::move(client)) {}

json HealingInferenceClient::params(const HealingPlannerContext& context, const std::string& imageKey) {
  return inference::SelfHealingPlannerParams{
      .failedInteractionType = context.failedInteractionType,
      .failedPrompt = context.failedPrompt,
      .errorDescription = context.errorDescription,
      .platform = std::string(inference::rawValue(inference::inferencePlatformOf(context.platform))),
      .imageS3Key = imageKey,
      .toolboxSpec = context.toolboxSpec,
      .attemptNumber = context.attemptNumber,
      .testName = context.testName,
      .failedStepPosition = context.failedStepPosition,
      .totalStepsInTest = context.totalStepsInTest,
      .surroundingSteps = context.surroundingSteps,
  }
      .toJson();
}

SelfHealingPlannerResponse HealingInferenceClient::plan(const HealingPlannerContext& context,
                                                        const base::CancellationToken& token) {
  if (!client_) throw inference::InferenceError::requestFailed("No inference client");
  auto result = client_->performTypedPrompt(
      kPromptType, inference::inferencePlatformOf(context.platform),
      [&](const std::string& imageKey) { return params(context, imageKey); }, context.failureImage.get(),
      "selfHealingPlanner: missing result", token);
  return SelfHealingPlannerResponse::fromJson(result.toJson());
}

}  // namespace quarnel::healing
