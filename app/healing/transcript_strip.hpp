// What the self-healing strip under the step being healed shows, without any drawing: built from
// the transcript store's active incident on every change. Nothing shows without an active
// incident; before the first planner round the header says healing is preparing; afterwards
// it counts the rounds and lists the newest steps of the latest round.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/healing/healing_records.hpp"

namespace quarnel::healing {

class SelfHealingTranscriptStore;

struct HealingStepChipModel {
  base::Uuid id;
  HealingStepStatus status = HealingStepStatus::pending;
  std::string title;  // one line in the view
  std::string type;
  // The status mark: "pending" (a dot), "running" (the spinner), or the system symbol name.
  std::string mark;
  bool operator==(const HealingStepChipModel&) const = default;
};

struct TranscriptStripModel {
  bool preparing = true;  // no round yet: the shield icon and no counter
  std::string title;      // "Self-healing — preparing…" or "Self-healing…"
  std::optional<std::string> roundCounter;  // "Round 2/6"
  std::vector<HealingStepChipModel> steps;  // the last four of the latest round
  bool operator==(const TranscriptStripModel&) const = default;

  static constexpr int kMaxRounds = 6;
  static constexpr std::size_t kVisibleSteps = 4;
  // Nothing without an active incident.
  static std::optional<TranscriptStripModel> make(const SelfHealingTranscriptStore& store);
  static std::optional<TranscriptStripModel> make(const HealingIncident* incident);
};

}  // namespace quarnel::healing
