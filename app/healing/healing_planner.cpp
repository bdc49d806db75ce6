#include "app/healing/healing_planner.hpp"

#include <nlohmann/json.hpp>

#include "app/environment/analytics_client.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_envelope.hpp"
#include "app/inference/inference_error.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/inference_platform.hpp"
#include "app/inference/local_engines.hpp"
#include "base/utf8.hpp"

namespace quarnel::healing {

using nlohmann::json;

namespace {

constexpr auto kPromptType = inference::PromptType::selfHealingPlanner;
constexpr const char* kPromptName = "selfHealingPlanner";

void trackError(inference::InferenceClient& client, const std::string& code) {
  if (auto* analytics = client.dependencies().analytics) analytics->trackError("inference", code);
}

[[noreturn]] void failOnStatus(inference::InferenceClient& client, const environment::HttpResponse& answer) {
  trackError(client, "http_" + std::to_string(answer.statusCode));
  const auto text = base::isValidUtf8(answer.body) ? answer.body : std::string("Unknown error");
  throw inference::InferenceError::requestFailed("HTTP " + std::to_string(answer.statusCode) + ": " + text);
}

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
  auto& client = *client_;
  const auto platform = inference::inferencePlatformOf(context.platform);
  const auto idToken = client.uploadImage(nullptr, token).first;
  auto parameters = params(context, "");

  std::optional<std::string> body;
  if (!context.failureImage) {
    std::vector<std::string> engines;
    if (const auto& local = client.dependencies().localModels) engines = local->enabledEngines();
    auto envelope = inference::makeInferenceEnvelope(kPromptType, platform, parameters, !engines.empty(), engines);
    auto answer = client.performSignedRequest(inference::serializeJson(envelope), idToken, nullptr, true, token);
    if (answer.statusCode != 200) failOnStatus(client, answer);
    body = answer.body;
  } else {
    auto outcome = client.requestUploadIntentForPrompt(kPromptType, platform, parameters, *context.failureImage, idToken,
                                                       token);
    if (auto* local = std::get_if<inference::InferenceUploadOutcome::LocalResponse>(&outcome.value)) {
      body = local->body;
    } else {
      const auto& key = std::get<inference::InferenceUploadOutcome::Uploaded>(outcome.value).key;
      auto envelope = inference::makeInferenceEnvelope(kPromptType, platform, params(context, key), false, {});
      auto answer = client.performSignedRequest(inference::serializeJson(envelope), idToken,
                                                context.failureImage.get(), true, token);
      if (answer.statusCode != 200) failOnStatus(client, answer);
      body = answer.body;
    }
  }

  auto response = inference::InferenceResponse::decode(*body);
  if (const auto& tracker = client.dependencies().metaTracker) response.recordMeta(*tracker, kPromptName, std::nullopt);
  if (!response.success) {
    trackError(client, "success_false");
    throw inference::InferenceError::requestFailed(response.error.value_or("Unknown error"));
  }
  if (response.credits) client.recordUsage(response, kPromptType);
  if (!response.result) throw inference::InferenceError::invalidResponse("selfHealingPlanner: missing result");
  return SelfHealingPlannerResponse::fromJson(response.result->toJson());
}

}  // namespace quarnel::healing
