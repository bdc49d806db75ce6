// The AI planner of self-healing: one "selfHealingPlanner" request per round with the failure,
// the screen and the test's other steps, answered by a reasoning text and recovery steps (or the
// advice that the failed step can be skipped). The request and answer are the inference client's
// wire records, sent through its typed prompt call; stateless between calls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/healing/healing_records.hpp"
#include "base/cancellation.hpp"
#include "core/target_platform.hpp"

namespace quarnel::vision {
struct Image;
}
namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::healing {

struct HealingPlannerContext {
  std::string failedInteractionType;
  std::string failedPrompt;
  std::string errorDescription;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  std::shared_ptr<const vision::Image> failureImage;
  std::int64_t attemptNumber = 1;
  std::string toolboxSpec;
  std::string testName;
  std::int64_t failedStepPosition = 0;
  std::int64_t totalStepsInTest = 0;
  std::vector<inference::SurroundingStepDTO> surroundingSteps;
};

using inference::SelfHealingPlannerResponse;

class HealingPlanning {
 public:
  virtual ~HealingPlanning() = default;
  // The planner's answer for one round; throws when there is none.
  virtual SelfHealingPlannerResponse plan(const HealingPlannerContext& context,
                                          const base::CancellationToken& token = {}) = 0;
};

class HealingInferenceClient final : public HealingPlanning {
 public:
  explicit HealingInferenceClient(std::shared_ptr<inference::InferenceClient> client);
  // Throws the inference client's errors: request-failed "HTTP <status>: <body>" for a status
  // other than 200, the envelope's error when it says no success, invalid-response
  // "selfHealingPlanner: missing result" without a result; decoding errors pass through.
  SelfHealingPlannerResponse plan(const HealingPlannerContext& context, const base::CancellationToken& token = {}) override;

  // The request's parameters, all eleven keys.
  static nlohmann::json params(const HealingPlannerContext& context, const std::string& imageKey);

 private:
  std::shared_ptr<inference::InferenceClient> client_;
};

}  // namespace quarnel::healing
