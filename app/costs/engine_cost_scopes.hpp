// The engine's cost scopes booked into the cost estimation service: each scope call of test
// execution becomes the matching tracking operation, with the step's record named from its
// interaction class and prompt.
#pragma once

#include <memory>

#include "app/automation/engine_hooks.hpp"
#include "app/costs/cost_estimation_service.hpp"

namespace quarnel::costs {

class EngineCostScopes final : public automation::CostScopes {
 public:
  explicit EngineCostScopes(std::shared_ptr<CostEstimationService> service) : service_(std::move(service)) {}

  void beginRun(const model::Test& test, const base::Uuid& runId, bool isNested) override;
  void beginStep(const model::ToolboxItem& step) override;
  void endStep(const base::Uuid& stepId) override;
  void beginHealing(const model::ToolboxItem& failedStep, std::int64_t stepIndex) override;
  void endHealing() override;
  SuspendedScope suspendStep() override;
  void resumeStep(SuspendedScope step) override;
  SuspendedScope suspendRun() override;
  void resumeRun(SuspendedScope run) override;
  std::optional<double> finishRun(const std::filesystem::path& projectFolder) override;
  void rollUpNestedRun(double credits) override;

 private:
  std::shared_ptr<CostEstimationService> service_;
};

}  // namespace quarnel::costs
