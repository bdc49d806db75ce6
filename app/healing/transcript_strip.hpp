// What the self-healing strip under the step being healed shows, without any drawing: built from
// the transcript store's active incident on every change. Nothing shows without an active
// incident; before the first planner round the header says healing is preparing; afterwards
// it counts the rounds and lists the newest steps of the latest round.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/healing/healing_records.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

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

// The strip of the active incident with what the window needs to place it: the test whose
// root step it repairs and that step's place among the test's root steps.
struct HealingStripSnapshot {
  base::Uuid ownerTestId;
  base::Uuid failedStepId;
  std::int64_t stepIndex = 0;
  TranscriptStripModel strip;
  bool operator==(const HealingStripSnapshot&) const = default;
  // Nothing without an active incident.
  static std::optional<HealingStripSnapshot> make(const SelfHealingTranscriptStore& store);
};

// The strip as the window draws it. The store lives on the engine's strand, where the healing
// coordinator changes it; the feed follows it there and copies each change to `strip` on the
// main executor, so the window reads the newest snapshot without touching the store.
class HealingWindowFeed {
 public:
  using OnEngine = std::function<void(std::function<void()> work)>;
  // `store` must outlive the feed's subscription, which is ended on the strand.
  HealingWindowFeed(SelfHealingTranscriptStore& store, OnEngine onEngine, base::Executor& main);
  ~HealingWindowFeed();
  HealingWindowFeed(const HealingWindowFeed&) = delete;
  HealingWindowFeed& operator=(const HealingWindowFeed&) = delete;

  // Main executor: the active incident's strip, or nothing.
  base::Observable<std::optional<HealingStripSnapshot>> strip;

 private:
  struct Follower;
  OnEngine onEngine_;
  std::shared_ptr<Follower> follower_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::healing
