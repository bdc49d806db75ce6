/*
 * Forwards the engine's scope calls to the shared cost service, which holds all tracking state;
 * this class keeps only the pointer to it. Begin calls go through the tracking functions that
 * derive a record's names, while end, suspend, resume and finish calls go straight to the service.
 * A suspended step or run is moved out of the service into an object the engine holds and later
 * hands back.
 */
#include "app/costs/engine_cost_scopes.hpp"

#include "app/costs/cost_tracking.hpp"

namespace quarnel::costs {

namespace {

// Carries a step's saved state through the engine, which sees only the base type. The separate
// types for step and run let each resume call recognise its own kind by a cast.
struct SuspendedStep final : automation::CostScopes::Suspended {
  explicit SuspendedStep(CostEstimationService::SavedInteraction saved) : saved(std::move(saved)) {}
  CostEstimationService::SavedInteraction saved;
};

struct SuspendedRun final : automation::CostScopes::Suspended {
  explicit SuspendedRun(CostEstimationService::SuspendedTestRunState state) : state(std::move(state)) {}
  CostEstimationService::SuspendedTestRunState state;
};

}  // namespace

void EngineCostScopes::beginRun(const model::Test& test, const base::Uuid& runId, bool isNested) {
  beginTestRunCostTracking(*service_, test, runId, isNested);
}

void EngineCostScopes::beginStep(const model::ToolboxItem& step) { beginInteractionCostTracking(*service_, step); }

void EngineCostScopes::endStep(const base::Uuid& stepId) { service_->endInteraction(stepId); }

void EngineCostScopes::beginHealing(const model::ToolboxItem& failedStep, std::int64_t stepIndex) {
  beginSelfHealingCostTracking(*service_, failedStep, stepIndex);
}

void EngineCostScopes::endHealing() { service_->endSelfHealingScope(); }

// Null means that no step was active, and `resumeStep` accepts that null as it is.
automation::CostScopes::SuspendedScope EngineCostScopes::suspendStep() {
  auto saved = service_->suspendActiveInteraction();
  if (!saved) return nullptr;
  return std::make_unique<SuspendedStep>(std::move(*saved));
}

void EngineCostScopes::resumeStep(SuspendedScope step) {
  // A scope of another kind, or none, was not set aside by suspendStep: nothing to resume.
  if (auto* saved = dynamic_cast<SuspendedStep*>(step.get())) service_->resumeInteraction(std::move(saved->saved));
}

automation::CostScopes::SuspendedScope EngineCostScopes::suspendRun() {
  auto state = service_->suspendTestRun();
  if (!state) return nullptr;
  return std::make_unique<SuspendedRun>(std::move(*state));
}

// Takes the scope by value, so it is used up either way: a null or a suspended step fails the cast
// and is simply dropped.
void EngineCostScopes::resumeRun(SuspendedScope run) {
  if (auto* suspended = dynamic_cast<SuspendedRun*>(run.get())) service_->resumeTestRun(std::move(suspended->state));
}

// Empty when the service had no run to finish, which differs from a finished run that cost 0.
std::optional<double> EngineCostScopes::finishRun(const std::filesystem::path& projectFolder) {
  auto record = service_->finishTestRun(projectFolder);
  if (!record) return std::nullopt;
  return record->totalCredits();
}

void EngineCostScopes::rollUpNestedRun(double credits) { service_->recordNestedRunRollup(credits); }

}  // namespace quarnel::costs
