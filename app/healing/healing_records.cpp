#include "app/healing/healing_records.hpp"

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::healing {

namespace wire = core::wire;
using nlohmann::json;

std::string_view displayName(SelfHealingMode mode) {
  switch (mode) {
    case SelfHealingMode::off:
      return "Strict";
    case SelfHealingMode::perStep:
      return "Per Step";
    case SelfHealingMode::fullTest:
      return "Full Test";
  }
  return "Strict";
}

std::optional<SelfHealingIncidentRecord> SelfHealingIncidentRecord::fromIncident(const HealingIncident& incident) {
  using Kind = HealingIncidentOutcome::Kind;
  if (incident.outcome.kind == Kind::inProgress) return std::nullopt;
  SelfHealingIncidentRecord record;
  record.stepIndex = incident.stepIndex;
  record.stepTitle = incident.stepTitle;
  record.stepDescription = incident.stepDescription;
  record.ownerTestId = incident.ownerTestId;
  record.failedStepId = incident.failedStepId;
  record.incidentId = incident.id;
  record.roundsAttempted = static_cast<std::int64_t>(incident.rounds.size());
  record.healed = incident.outcome.kind == Kind::healed;
  record.reasoning = incident.rounds.empty() ? std::string() : incident.rounds.front().reasoning;
  const bool qualifies = record.healed && !incident.rounds.empty() &&
                         incident.rounds.back().outcome == HealingRoundOutcome::clearedForRetry;
  if (qualifies) {
    std::vector<HealingStepDTO> steps;
    for (const auto& round : incident.rounds)
      for (const auto& step : round.steps)
        if (step.status == HealingStepStatus::succeeded) steps.push_back(step.dto);
    if (!steps.empty()) record.recoverySteps = std::move(steps);
  }
  return record;
}

SelfHealingIncidentRecord SelfHealingIncidentRecord::fromJson(const json& value) {
  const std::string path;
  SelfHealingIncidentRecord record;
  record.stepIndex = wire::get<std::int64_t>(value, "stepIndex", path);
  record.stepTitle = wire::get<std::string>(value, "stepTitle", path);
  record.roundsAttempted = wire::get<std::int64_t>(value, "roundsAttempted", path);
  record.healed = wire::get<bool>(value, "healed", path);
  record.reasoning = wire::get<std::string>(value, "reasoning", path);
  record.incidentId = wire::getOptional<base::Uuid>(value, "incidentId", path);
  record.ownerTestId = wire::getOptional<base::Uuid>(value, "ownerTestId", path);
  record.failedStepId = wire::getOptional<base::Uuid>(value, "failedStepId", path);
  record.stepDescription = wire::getOptional<std::string>(value, "stepDescription", path);
  if (auto steps = value.find("recoverySteps"); steps != value.end() && !steps->is_null()) {
    if (!steps->is_array()) throw core::DecodingError("recoverySteps: expected an array");
    std::vector<HealingStepDTO> list;
    for (const auto& step : *steps) list.push_back(HealingStepDTO::fromJson(step));
    record.recoverySteps = std::move(list);
  }
  return record;
}

json SelfHealingIncidentRecord::toJson() const {
  json out{{"stepIndex", stepIndex},
           {"stepTitle", stepTitle},
           {"roundsAttempted", roundsAttempted},
           {"healed", healed},
           {"reasoning", reasoning}};
  if (incidentId) out["incidentId"] = incidentId->string();
  if (ownerTestId) out["ownerTestId"] = ownerTestId->string();
  if (failedStepId) out["failedStepId"] = failedStepId->string();
  if (stepDescription) out["stepDescription"] = *stepDescription;
  if (recoverySteps) {
    json steps = json::array();
    for (const auto& step : *recoverySteps) steps.push_back(step.toJson());
    out["recoverySteps"] = std::move(steps);
  }
  return out;
}

}  // namespace quarnel::healing
