// The records of self-healing: the planner's recovery steps, the live incident with its rounds
// and steps (memory only, kept by the transcript store), and the stored summary of a finished
// incident that each run record carries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/inference/planner_records.hpp"
#include "app/model/model_enums.hpp"
#include "base/clock.hpp"
#include "base/uuid.hpp"

namespace quarnel::healing {

using model::SelfHealingMode;

// "Strict", "Per Step", "Full Test".
std::string_view displayName(SelfHealingMode mode);

// One recovery step as the planner proposes it: the planner's own wire record.
using inference::HealingStepDTO;

enum class HealingStepStatus { pending, running, succeeded, failed, blocked };
enum class HealingRoundOutcome { inProgress, clearedForRetry, exhaustedSteps, retryFailed, skippedAsRedundant };

struct HealingStep {
  base::Uuid id = base::Uuid::random();
  HealingStepDTO dto;
  HealingStepStatus status = HealingStepStatus::pending;
  std::optional<std::string> errorMessage;
  base::Date executedAt{};
};

struct HealingRound {
  base::Uuid id = base::Uuid::random();
  int roundNumber = 1;
  std::string reasoning;
  std::vector<HealingStep> steps;
  HealingRoundOutcome outcome = HealingRoundOutcome::inProgress;
};

// exhausted carries the number of rounds the incident had when it ended.
struct HealingIncidentOutcome {
  enum class Kind { exhausted, inProgress, healed };
  Kind kind = Kind::inProgress;
  int rounds = 0;  // exhausted only

  static HealingIncidentOutcome exhausted(int rounds) { return {Kind::exhausted, rounds}; }
  static HealingIncidentOutcome inProgress() { return {Kind::inProgress, 0}; }
  static HealingIncidentOutcome healed() { return {Kind::healed, 0}; }
  bool operator==(const HealingIncidentOutcome& other) const {
    return kind == other.kind && (kind != Kind::exhausted || rounds == other.rounds);
  }
};

struct HealingIncident {
  base::Uuid id = base::Uuid::random();
  std::int64_t stepIndex = 0;
  std::string stepTitle, stepDescription, interactionType, errorDescription;
  base::Uuid ownerTestId;
  base::Uuid failedStepId;
  std::optional<base::Uuid> runRecordScopeId;
  std::optional<std::filesystem::path> failureSnapshotURL, visionDebugSnapshotURL;
  std::vector<HealingRound> rounds;
  HealingIncidentOutcome outcome = HealingIncidentOutcome::inProgress();
  base::Date startedAt{};
  std::optional<base::Date> completedAt;
};

// The stored summary of a finished incident.
struct SelfHealingIncidentRecord {
  std::int64_t stepIndex = 0;
  std::string stepTitle;
  std::int64_t roundsAttempted = 0;
  bool healed = false;
  std::string reasoning;
  std::optional<base::Uuid> incidentId, ownerTestId, failedStepId;
  std::optional<std::string> stepDescription;
  std::optional<std::vector<HealingStepDTO>> recoverySteps;

  bool operator==(const SelfHealingIncidentRecord&) const = default;
  // Nothing while the incident is in progress. The recovery steps are the succeeded steps of
  // every round, only for a healed incident whose last round cleared the retry.
  static std::optional<SelfHealingIncidentRecord> fromIncident(const HealingIncident& incident);
  // Throws core::DecodingError when one of the five required keys is missing or mistyped.
  static SelfHealingIncidentRecord fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

}  // namespace quarnel::healing
