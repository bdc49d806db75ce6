#include "app/healing/transcript_strip.hpp"

#include "app/healing/transcript_store.hpp"

namespace quarnel::healing {

namespace {

std::string markOf(HealingStepStatus status) {
  switch (status) {
    case HealingStepStatus::pending:
      return "pending";
    case HealingStepStatus::running:
      return "running";
    case HealingStepStatus::succeeded:
      return "checkmark.circle.fill";
    case HealingStepStatus::failed:
      return "xmark.circle.fill";
    case HealingStepStatus::blocked:
      return "nosign";
  }
  return "pending";
}

}  // namespace

std::optional<TranscriptStripModel> TranscriptStripModel::make(const SelfHealingTranscriptStore& store) {
  return make(store.activeIncident());
}

std::optional<TranscriptStripModel> TranscriptStripModel::make(const HealingIncident* incident) {
  if (!incident) return std::nullopt;
  TranscriptStripModel model;
  if (incident->rounds.empty()) {
    model.title = "Self-healing — preparing…";
    return model;
  }
  model.preparing = false;
  model.title = "Self-healing…";
  model.roundCounter = "Round " + std::to_string(incident->rounds.size()) + "/" + std::to_string(kMaxRounds);
  const auto& steps = incident->rounds.back().steps;
  const std::size_t first = steps.size() > kVisibleSteps ? steps.size() - kVisibleSteps : 0;
  for (std::size_t i = first; i < steps.size(); ++i) {
    const auto& step = steps[i];
    model.steps.push_back({step.id, step.status, step.dto.title, step.dto.type, markOf(step.status)});
  }
  return model;
}

}  // namespace quarnel::healing
